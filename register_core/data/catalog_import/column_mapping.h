#pragma once

#include "data/catalog_import/import_table.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// The product fields a file can bring, in the order of every mapping pass and of the mapping screen.
enum class ImportField {
    code,
    description,
    price,
    cost,
    wholesalePrice,
    department,
    stock,
    minStock,
    unit,
};

const std::vector<ImportField> &importFields();
// The field's name on the mapping screen ("Precio de venta").
QString importFieldLabel(ImportField field);
// Code, description and price: a file without them cannot be imported.
bool isRequiredImportField(ImportField field);

// Which column holds which field, and which row holds the titles; every row after it is data.
// A field absent from `columns` is not imported; no two fields share a column.
struct ColumnMapping
{
    std::map<ImportField, int> columns;
    int headerRow = 0;

    // A copy with the field moved to `column` (taken from any field that held it), or removed
    // without a column.
    ColumnMapping withColumn(ImportField field, std::optional<int> column) const;
    ColumnMapping withHeaderRow(int row) const;
    bool hasRequired() const;
    std::optional<int> columnOf(ImportField field) const;

    bool operator==(const ColumnMapping &) const = default;
};

// The export layout of another point of sale, recognised by its column titles.
struct MigrationTemplate
{
    QString id;
    QString label;
    // The titles that product writes for each field, in preference order.
    std::vector<std::pair<ImportField, QStringList>> headers;
    // How to export from that product, shown with the template.
    QString hint;
    // Pages that explain the export; configuration, empty until addresses are chosen.
    QStringList helpUrls;
};

// eleventa, SICAR, MyBusiness POS and this register's own web panel, in detection order.
const std::vector<MigrationTemplate> &migrationTemplates();

// Lower case, accents folded to their plain letter, everything but a–z and 0–9 dropped:
// "Inv. Mínimo" gives "invminimo".
QString normalizeHeader(const QString &text);
// The template whose titles best match one of the first ten rows, when it matches three fields
// or more.
std::optional<MigrationTemplate> detectTemplate(const ImportTable &table);
// The header row among the first ten that maps the most fields, and its mapping.
ColumnMapping guessMapping(const ImportTable &table, const std::optional<MigrationTemplate> &migration);
// The fields that one row, taken as the header, maps: the template's titles first, then the
// built-in keywords, each column used once.
std::map<ImportField, int> mapHeader(const ImportCells &cells,
                                     const std::optional<MigrationTemplate> &migration);
