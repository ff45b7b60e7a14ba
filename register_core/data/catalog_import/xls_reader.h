#pragma once

#include "data/catalog_import/import_table.h"

#include <QByteArray>

// The rows of the first worksheet of an Excel 97-2003 workbook, every cell as text.
// Throws ImportFileException for a damaged or encrypted workbook, one past the size bound, or
// one without a worksheet.
ImportRows readXls(const QByteArray &bytes);
