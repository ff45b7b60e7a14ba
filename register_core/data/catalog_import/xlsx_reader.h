#pragma once

#include "data/catalog_import/import_table.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rows of the first worksheet of an XLSX workbook, every cell as the text the file stores.
// Throws ImportFileException for a damaged archive, one past the size bounds, or no worksheet.
ImportRows readXlsx(const QByteArray &bytes);
// The same rows, with the cells the sheet gives two values.
ImportTable readXlsxTable(const QByteArray &bytes);

// The entry of the worksheet named first in the workbook, found through its relationships, else
// the first worksheet entry by name.
std::string firstSheetPath(const std::vector<std::string> &entryNames,
                           const std::function<std::optional<std::string>(const std::string &)> &readEntry);

// The zero-based column of a cell reference: B7 gives 1, AA3 gives 26; far columns saturate.
std::int64_t columnIndex(std::string_view reference);
