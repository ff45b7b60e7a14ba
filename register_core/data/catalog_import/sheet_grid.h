#pragma once

#include "data/catalog_import/import_table.h"

#include <cstdint>

// The rows of a worksheet as its cells arrive by address. Cells past the sheet limits are ignored,
// and every cell the table holds, padding included, counts against a budget: a crafted address
// far to the right or far down would otherwise ask for billions of empty cells.
class SheetGrid final
{
public:
    static constexpr std::int64_t maxRowIndex = 1048576;
    static constexpr std::int64_t maxColumnIndex = 16384;
    // An import takes at most 5,000 data rows, so a table it can use has 5,001 rows: the budget
    // holds that many rows of 399 columns, and a held table stays near 120 MB. A taller sheet is
    // refused either way; a real catalogue of that size already passes the file's 5 MB or the
    // 60 MB unpacked bound long before this one.
    static constexpr std::int64_t defaultCellBudget = 2'000'000;

    explicit SheetGrid(std::int64_t cellBudget = defaultCellBudget);

    // Places the text at the zero-based address, replacing an earlier value of that cell.
    void put(std::int64_t row, std::int64_t column, QString text);
    // Makes sure the table has at least `count` rows.
    void ensureRows(std::int64_t count);
    std::size_t rowCount() const { return _rows.size(); }
    ImportCells &row(std::size_t index) { return _rows[index]; }
    // Places the text in a row being built outside the grid, counted as if the grid held it.
    void putInto(ImportCells &cells, std::int64_t column, QString text);

    // The rows without the trailing ones whose cells are all blank.
    ImportRows takeRows();

private:
    void spend(std::int64_t cells);

    ImportRows _rows;
    std::int64_t _budget;
};

QString spreadsheetTooLargeMessage();
