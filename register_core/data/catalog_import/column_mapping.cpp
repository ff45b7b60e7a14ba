/*
 * Works out which column of an imported table holds which product field, and which row is the
 * header. Titles are reduced to bare lowercase letters and digits before any comparison, so
 * accents, spaces and punctuation don't matter. A known template can be detected first and passed
 * to the guess, which maps each of the top rows as if it were the header and keeps the one that
 * yields the most fields. The mapping can then be adjusted through copies, and a column serves at
 * most one field throughout.
 */
#include "data/catalog_import/column_mapping.h"

#include <QSet>

#include <algorithm>

namespace {

// Headers are compared on the first ten rows: title blocks above the header are rarely longer.
constexpr std::size_t headerSearchRows = 10;
// Fewer matched fields than this in one row could be chance, since titles such as a code or a
// price are common to many exports.
constexpr int templateMinimumScore = 3;

struct FieldText
{
    ImportField field;
    const char *label;
    bool required;
};

// Must stay in the order of the `ImportField` values, because `textOf` uses the value as the
// index. An entry out of place would give a field another one's label and required flag.
const FieldText fieldTexts[] = {
    {ImportField::code, "Código", true},
    {ImportField::description, "Descripción", true},
    {ImportField::price, "Precio de venta", true},
    {ImportField::cost, "Costo", false},
    {ImportField::wholesalePrice, "Precio de mayoreo", false},
    {ImportField::department, "Departamento", false},
    {ImportField::stock, "Existencia", false},
    {ImportField::minStock, "Mínimo", false},
    {ImportField::unit, "Tipo de venta", false},
};

const FieldText &textOf(ImportField field)
{
    return fieldTexts[static_cast<std::size_t>(field)];
}

// The titles other exports use for each field, already normalized.
const std::vector<std::pair<ImportField, QStringList>> &fieldKeywords()
{
    // Entries are compared whole with normalized titles, so they must be written in that form: a
    // space, capital or accent in one would keep it from ever matching.
    static const std::vector<std::pair<ImportField, QStringList>> keywords = {
        {ImportField::code,
         {"codigo", "code", "clave", "sku", "barcode", "codigobarras", "codigodebarras", "articulo",
          "claveproducto"}},
        {ImportField::description, {"descripcion", "description", "nombre", "producto", "nombredelproducto"}},
        {ImportField::price,
         {"precio", "precioventa", "price", "pventa", "preciodeventa", "precio1", "preciopublico"}},
        {ImportField::cost,
         {"costo", "cost", "pcosto", "preciocosto", "preciodecosto", "preciocompra", "preciodecompra",
          "ultimocosto"}},
        {ImportField::wholesalePrice,
         {"mayoreo", "preciomayoreo", "precioalmayoreo", "wholesale", "wholesaleprice", "pmayoreo",
          "preciodemayoreo", "precio2"}},
        {ImportField::department, {"departamento", "department", "categoria", "category", "depto", "linea"}},
        {ImportField::stock,
         {"existencia", "existencias", "stock", "inventario", "inventarioinicial", "cantidaddeinventario",
          "cantidad", "invactual"}},
        {ImportField::minStock,
         {"minimo", "stockminimo", "minstock", "min", "invminimo", "minimodeinventario", "inventariominimo"}},
        {ImportField::unit, {"tipodeventa", "tipoventa", "unidad", "unit", "sevendepor", "ventapor"}},
    };
    return keywords;
}

// Keeps one entry per cell, blank ones included, so a position here is still the column number.
std::vector<QString> normalizedCells(const ImportCells &cells)
{
    std::vector<QString> normalized;
    normalized.reserve(cells.size());
    for (const QString &cell : cells) {
        normalized.push_back(normalizeHeader(cell));
    }
    return normalized;
}

} // namespace

const std::vector<ImportField> &importFields()
{
    static const std::vector<ImportField> fields = [] {
        std::vector<ImportField> all;
        for (const FieldText &text : fieldTexts) {
            all.push_back(text.field);
        }
        return all;
    }();
    return fields;
}

QString importFieldLabel(ImportField field)
{
    return QString::fromUtf8(textOf(field).label);
}

bool isRequiredImportField(ImportField field)
{
    return textOf(field).required;
}

ColumnMapping ColumnMapping::withColumn(ImportField field, std::optional<int> column) const
{
    ColumnMapping changed = *this;
    // Erased first, so passing no column simply clears the field.
    changed.columns.erase(field);
    if (column) {
        // Takes the column away from whichever field had it: if price is on column 2 and cost is
        // given 2, price is left without a column.
        std::erase_if(changed.columns, [&](const auto &entry) { return entry.second == *column; });
        changed.columns[field] = *column;
    }
    return changed;
}

ColumnMapping ColumnMapping::withHeaderRow(int row) const
{
    ColumnMapping changed = *this;
    changed.headerRow = row;
    return changed;
}

bool ColumnMapping::hasRequired() const
{
    return std::ranges::all_of(importFields(), [this](ImportField field) {
        return !isRequiredImportField(field) || columns.contains(field);
    });
}

std::optional<int> ColumnMapping::columnOf(ImportField field) const
{
    const auto found = columns.find(field);
    if (found == columns.end()) {
        return std::nullopt;
    }
    return found->second;
}

QString normalizeHeader(const QString &text)
{
    // The two strings pair up by position, so a letter added to one needs its plain form at the
    // same index in the other.
    static const QString accented = QStringLiteral("áàäâéèëêíìïîóòöôúùüûñ");
    static const QString plain = QStringLiteral("aaaaeeeeiiiioooouuuun");
    QString normalized;
    for (QChar character : text.toLower()) {
        const qsizetype accent = accented.indexOf(character);
        if (accent >= 0) {
            character = plain.at(accent);
        }
        // Everything else is dropped: "Precio (Venta)" becomes "precioventa", and a cell of
        // symbols only becomes empty.
        if ((character >= u'a' && character <= u'z') || (character >= u'0' && character <= u'9')) {
            normalized.append(character);
        }
    }
    return normalized;
}

std::optional<MigrationTemplate> detectTemplate(const ImportTable &table)
{
    const MigrationTemplate *best = nullptr;
    int bestScore = 0;
    const std::size_t rows = std::min(table.rows().size(), headerSearchRows);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::vector<QString> cells = normalizedCells(table.rows()[row]);
        const QSet<QString> titles(cells.begin(), cells.end());
        for (const MigrationTemplate &migration : migrationTemplates()) {
            // Counts fields, not titles: two titles of the same field in the row score one. Scores
            // are per row and are not added up across rows.
            const auto score = std::ranges::count_if(migration.headers, [&](const auto &entry) {
                return std::ranges::any_of(entry.second, [&](const QString &title) {
                    return titles.contains(normalizeHeader(title));
                });
            });
            // Strictly greater, so on a tie the higher row wins, and within a row the template
            // listed first.
            if (score > bestScore) {
                bestScore = static_cast<int>(score);
                best = &migration;
            }
        }
    }
    if (best == nullptr || bestScore < templateMinimumScore) {
        return std::nullopt;
    }
    return *best;
}

ColumnMapping guessMapping(const ImportTable &table, const std::optional<MigrationTemplate> &migration)
{
    ColumnMapping best;
    const std::size_t rows = std::min(table.rows().size(), headerSearchRows);
    for (std::size_t row = 0; row < rows; ++row) {
        std::map<ImportField, int> mapped = mapHeader(table.rows()[row], migration);
        // A tie keeps the higher row. When no row maps anything, the mapping stays empty with its
        // default header row.
        if (mapped.size() > best.columns.size()) {
            best.columns = std::move(mapped);
            best.headerRow = static_cast<int>(row);
        }
    }
    return best;
}

// Runs in two passes over the same `used` flags: the template's titles first, then the general
// keywords for fields still without a column. The result may lack fields, even required ones.
std::map<ImportField, int> mapHeader(const ImportCells &cells,
                                     const std::optional<MigrationTemplate> &migration)
{
    const std::vector<QString> normalized = normalizedCells(cells);
    std::vector<bool> used(normalized.size(), false);
    std::map<ImportField, int> mapped;
    if (migration) {
        for (const auto &[field, titles] : migration->headers) {
            // Titles are tried in the template's order, so an earlier title wins even when a later
            // one stands further left.
            for (const QString &title : titles) {
                // Only the first column with the title counts: a used one sends us to the next title.
                const auto first = std::ranges::find(normalized, normalizeHeader(title));
                if (first == normalized.end()) {
                    continue;
                }
                const auto column = static_cast<std::size_t>(first - normalized.begin());
                if (!used[column]) {
                    used[column] = true;
                    mapped[field] = static_cast<int>(column);
                    break;
                }
            }
        }
    }
    for (const auto &[field, keywords] : fieldKeywords()) {
        if (mapped.contains(field)) {
            continue;
        }
        // The leftmost free column whose title is any of the keywords.
        for (std::size_t column = 0; column < normalized.size(); ++column) {
            // Here position decides, not keyword order: with "Precio Venta" left of "Precio", the
            // price takes the first and the second stays unmapped. Blank titles match no keyword.
            if (!used[column] && keywords.contains(normalized[column])) {
                used[column] = true;
                mapped[field] = static_cast<int>(column);
                break;
            }
        }
    }
    return mapped;
}
