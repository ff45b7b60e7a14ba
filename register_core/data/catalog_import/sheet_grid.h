#pragma once

#include "data/catalog_import/import_table.h"

#include <cstdint>

// What a table read from a file may hold: every cell (padding included), every row and every
// shared text counts, and so do the characters of the texts a file brings. A crafted file of a few
// megabytes would otherwise ask for millions of cells or texts; past the budget it is refused.
class CellBudget final
{
public:
    // An import takes at most 5,000 data rows, so a table it can use has 5,001 rows: the budget
    // holds that many rows of 399 columns, and a held table stays near 120 MB. A taller sheet is
    // refused either way; a real catalogue of that size already passes the file's 5 MB or the
    // 60 MB unpacked bound long before this one.
    static constexpr std::int64_t defaultCells = 2'000'000;
    // A text costs one cell per this many characters besides its own cell, so the texts a budget
    // lets in stay near 64 MB.
    static constexpr std::int64_t charactersPerCell = 16;

    explicit CellBudget(std::int64_t cells = defaultCells, QString refusal = {});

    void spend(std::int64_t cells);
    void spendCharacters(std::int64_t characters);
    // Cells spent ahead for what is then counted again where it lands.
    void giveBack(std::int64_t cells);

private:
    std::int64_t _left;
    QString _refusal;
};

// The rows of a worksheet as its cells arrive by address. Cells past the sheet's last row or
// column are ignored, and the table is held to a budget: a crafted address far to the right or far
// down would otherwise ask for billions of empty cells.
class SheetGrid final
{
public:
    // How many rows and columns a worksheet has: zero-based indexes run below these.
    static constexpr std::int64_t rowLimit = 1048576;
    static constexpr std::int64_t columnLimit = 16384;

    explicit SheetGrid(std::int64_t cellBudget = CellBudget::defaultCells);

    // Places the text at the zero-based address, replacing an earlier value of that cell.
    void put(std::int64_t row, std::int64_t column, QString text);
    // Makes sure the table has at least `count` rows.
    void ensureRows(std::int64_t count);
    std::size_t rowCount() const { return _rows.size(); }
    // Places the text in a row being built outside the grid, counted as if the grid held it.
    void putInto(ImportCells &cells, std::int64_t column, QString text);
    // Places the text at the zero-based address unless the cell already holds another text: then
    // the first stays and the clash is noted, so a sheet that gives one cell two values never
    // loses one of them without a word.
    void placeOnce(std::int64_t row, std::int64_t column, QString text);
    // The budget the grid spends, for the texts the sheet shares between its cells.
    CellBudget &budget() { return _budget; }

    // The rows without the trailing ones whose cells are all blank.
    ImportRows takeRows();
    ImportClashes takeClashes() { return std::move(_clashes); }

private:
    ImportRows _rows;
    ImportClashes _clashes;
    CellBudget _budget;
};

QString spreadsheetTooLargeMessage();
