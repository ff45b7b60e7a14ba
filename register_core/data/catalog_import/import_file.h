#pragma once

#include "data/catalog_import/import_table.h"

#include <QByteArray>

// Reads a picked file by its first bytes (XLSX, XLS or text), whatever its name says.
// Throws ImportFileException for an empty, oversized or damaged file.
ImportTable readImportFile(const QByteArray &bytes);

constexpr qsizetype maxImportFileBytes = 5242880;

QString importFileTooLargeMessage();
