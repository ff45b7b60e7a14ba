/*
 * Keeps the cell texts of an import file and lets them be read by position, so rows of unequal
 * length need no padding.
 */
#include "import_table.h"

#include <algorithm>

ImportTable::ImportTable(ImportRows rows, ImportClashes clashes)
    : _rows(std::move(rows))
    , _clashes(std::move(clashes))
{
    for (const ImportCells &row : _rows) {
        _columnCount = std::max(_columnCount, static_cast<int>(row.size()));
    }
}

QString ImportTable::cell(std::size_t row, std::size_t column) const
{
    if (row >= _rows.size() || column >= _rows[row].size()) {
        return {};
    }
    return _rows[row][column];
}
