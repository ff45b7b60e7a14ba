#pragma once

#include "domain/base/user_error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

using ImportCells = std::vector<QString>;
using ImportRows = std::vector<ImportCells>;

// A cell that a sheet gives two different values: the first stays in the table, and the row
// cannot be imported as it stands.
struct ImportCellClash
{
    std::int64_t column = 0;
    QString kept;
    QString dropped;
    // How many more cells of the same row the sheet gives two values.
    std::int64_t others = 0;

    bool operator==(const ImportCellClash &) const = default;
};
// By the zero-based index of the row they stand in.
using ImportClashes = std::map<std::size_t, ImportCellClash>;

// The cell texts of an import file. Rows may differ in length: a missing cell reads as empty.
class ImportTable final
{
public:
    ImportTable() = default;
    explicit ImportTable(ImportRows rows, ImportClashes clashes = {});

    const ImportRows &rows() const { return _rows; }
    const ImportClashes &clashes() const { return _clashes; }
    // The length of the longest row; 0 without rows.
    int columnCount() const { return _columnCount; }
    QString cell(std::size_t row, std::size_t column) const;

private:
    ImportRows _rows;
    ImportClashes _clashes;
    int _columnCount = 0;
};

// A file the import refuses; its message is shown to the owner unchanged.
class ImportFileException final : public UserError
{
public:
    using UserError::UserError;
};

// The file the owner picked: the name shown, the whole content and, when known, where it lies.
struct PickedImportFile
{
    QString name;
    QByteArray bytes;
    std::optional<QString> path;
};
