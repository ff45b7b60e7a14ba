#pragma once

#include "data/catalog_import/column_mapping.h"
#include "data/catalog_import/import_money.h"
#include "data/catalog_import/import_table.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// The most data rows one import takes.
constexpr int maxImportRows = 5000;

// A data row that can be imported.
struct ImportRow
{
    // As a spreadsheet numbers it: the table row's index + 1.
    int row = 0;
    QString code;
    QString description;
    qint64 price = 0;
    // 0 when not given; may be negative.
    qint64 cost = 0;
    std::optional<qint64> wholesalePrice;
    std::optional<QString> department;
    double minStock = 0;
    double stock = 0;
    // "unit", "kg", "liter" or "service".
    std::optional<QString> unit;
    bool costGiven = false;
    bool minStockGiven = false;

    bool operator==(const ImportRow &) const = default;
};

// Why a row (or, with row 1 and no code, the whole file) is not imported; the message starts in
// lower case and follows the row number on screen.
struct ImportRowError
{
    int row = 0;
    std::optional<QString> code;
    QString message;

    bool operator==(const ImportRowError &) const = default;
};

struct ImportValidation
{
    std::vector<ImportRow> rows;
    std::vector<ImportRowError> errors;
    // The table rows after the header row.
    int dataRows = 0;

    // The file as a whole was refused (empty, no required columns, too many rows).
    bool rejectedWhole() const;
};

// Sorts every data row into a valid row or its one error. Never throws.
ImportValidation validateImport(const ImportTable &table, const ColumnMapping &mapping);

// A quantity cell's figure by the same reading ("2,5" is 2.5, "12 pzas" is 12); negative quantities read.
std::optional<double> importQuantity(const QString &text);
// "unit", "kg", "liter" or "service" from the names shops use ("Pieza", "Granel", "KGM", …).
std::optional<QString> importUnit(const QString &text);
