/*
 * Builds a table from cells that arrive by row and column, charging its growth to one budget.
 * Placing a cell first adds the rows it needs, then widens its own row, and each growth is paid
 * for before the memory is taken. When the budget runs out, the import ends with an
 * ImportFileException carrying the refusal text. Clashing values gather beside the rows, and the
 * table is moved out once everything is placed.
 */
#include "sheet_grid.h"

#include <algorithm>

QString spreadsheetTooLargeMessage()
{
    return QString::fromUtf8("El Excel es demasiado grande para importarlo de una vez.");
}

CellBudget::CellBudget(std::int64_t cells, QString refusal)
    : _left(cells)
    , _refusal(refusal.isEmpty() ? spreadsheetTooLargeMessage() : std::move(refusal))
{
}

void CellBudget::spend(std::int64_t cells)
{
    if (cells > _left) {
        throw ImportFileException(_refusal);
    }
    _left -= cells;
}

void CellBudget::giveBack(std::int64_t cells)
{
    _left += cells;
}

void CellBudget::spendCharacters(std::int64_t characters)
{
    // The division rounds down, so a text of 15 characters costs nothing here and one of 40 costs
    // 2.
    spend(characters / charactersPerCell);
}

SheetGrid::SheetGrid(std::int64_t cellBudget)
    : _budget(cellBudget)
{
}

void SheetGrid::ensureRows(std::int64_t count)
{
    const auto have = static_cast<std::int64_t>(_rows.size());
    if (count <= have) {
        return;
    }
    // An empty row costs as much as one cell: a million of them is memory too.
    _budget.spend(count - have);
    _rows.resize(static_cast<std::size_t>(count));
}

void SheetGrid::put(std::int64_t row, std::int64_t column, QString text)
{
    if (row < 0 || row >= rowLimit || column < 0 || column >= columnLimit) {
        return;
    }
    ensureRows(row + 1);
    putInto(_rows[static_cast<std::size_t>(row)], column, std::move(text));
}

void SheetGrid::putInto(ImportCells &cells, std::int64_t column, QString text)
{
    if (column < 0 || column >= columnLimit) {
        return;
    }
    const auto have = static_cast<std::int64_t>(cells.size());
    if (column >= have) {
        // Padding is paid for too: a row of 2 cells given column 5 pays 4 and becomes 6 wide.
        _budget.spend(column + 1 - have);
        cells.resize(static_cast<std::size_t>(column + 1));
    }
    cells[static_cast<std::size_t>(column)] = std::move(text);
}

void SheetGrid::placeOnce(std::int64_t row, std::int64_t column, QString text)
{
    if (row < 0 || row >= rowLimit || column < 0 || column >= columnLimit) {
        return;
    }
    // Growing may move the rows in memory, so the reference below is taken only afterwards.
    ensureRows(row + 1);
    const auto index = static_cast<std::size_t>(row);
    ImportCells &cells = _rows[index];
    const auto at = static_cast<std::size_t>(column);
    if (at < cells.size() && !cells[at].isEmpty()) {
        if (text.isEmpty() || text == cells[at]) {
            return;
        }
        // Each row notes one clash in full; later ones in that row, whatever their column, only
        // raise its count.
        if (const auto noted = _clashes.find(index); noted != _clashes.end()) {
            ++noted->second.others;
        } else {
            // A noted row holds two texts besides its cells: it costs like a shared text.
            _budget.spend(4);
            _clashes.emplace(index, ImportCellClash{column, cells[at], std::move(text), 0});
        }
        return;
    }
    putInto(cells, column, std::move(text));
}

ImportRows SheetGrid::takeRows()
{
    const auto blank = [](const ImportCells &row) {
        return std::all_of(row.begin(), row.end(),
                           [](const QString &cell) { return cell.trimmed().isEmpty(); });
    };
    // Blank rows between filled ones stay, so a row's index still matches its place in the sheet.
    while (!_rows.empty() && blank(_rows.back())) {
        _rows.pop_back();
    }
    return std::move(_rows);
}
