#pragma once

#include "domain/base/user_error.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

using ImportCells = std::vector<QString>;
using ImportRows = std::vector<ImportCells>;

// The cell texts of an import file. Rows may differ in length: a missing cell reads as empty.
class ImportTable final
{
public:
    ImportTable() = default;
    explicit ImportTable(ImportRows rows);

    const ImportRows &rows() const { return _rows; }
    // The length of the longest row; 0 without rows.
    int columnCount() const { return _columnCount; }
    QString cell(std::size_t row, std::size_t column) const;

private:
    ImportRows _rows;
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
