/*
 * Turns the table of an import file into rows that can be saved and messages for those that
 * cannot. validateImport first makes the checks that refuse the whole file, then takes the rows
 * below the header in order: visibleCode cleans the code, a clash or a missing code refuses the
 * row, and readRow checks the other fields through MappedRow. A refused row gets one error, for
 * the first check it fails, and the loop goes on with the next. The set of accepted codes is
 * shared by the rows, so the first good row with a code wins.
 */
#include "data/catalog_import/import_validation.h"

#include "domain/base/typed_number.h"

#include <QSet>

#include <algorithm>
#include <variant>

namespace {

ImportValidation refusedWhole(const QString &message, int dataRows)
{
    // Row 1 without a code is the mark by which rejectedWhole knows this error from a row's own.
    return {{}, {{1, std::nullopt, message}}, dataRows};
}

// The code without the characters nobody sees: a byte-order mark or a zero-width space that an
// export left in a code, or a NUL, would otherwise make a second product beside the one that has it.
QString visibleCode(const QString &cell)
{
    QString code;
    code.reserve(cell.size());
    for (const QChar character : cell) {
        const QChar::Category category = character.category();
        // Tabs and line feeds are control characters too, but count as spaces and stay inside the
        // code.
        if (category != QChar::Other_Format && (category != QChar::Other_Control || character.isSpace())) {
            code.append(character);
        }
    }
    // Trimmed last, because dropping a leading byte-order mark can uncover a space that the cell's
    // own trimming did not reach.
    return code.trimmed();
}

// "A" for the first column, "AA" for the 27th, as a spreadsheet names them.
QString columnName(std::int64_t column)
{
    QString name;
    // These names have no digit for zero, hence the 1 taken off at each step. Column 27 starts as
    // 28: 27 % 26 gives "B", 27 / 26 leaves 1, which gives "A", so the name is "AB".
    for (std::int64_t number = column + 1; number > 0; number = (number - 1) / 26) {
        name.prepend(QChar(u'A' + static_cast<char16_t>((number - 1) % 26)));
    }
    return name;
}

QString clashValue(const QString &text)
{
    constexpr qsizetype shown = 40;
    return text.size() > shown ? text.left(shown) + QStringLiteral("…") : text;
}

QString clashMessage(const ImportCellClash &clash, std::size_t index)
{
    // Column 1 at index 4 reads "B5". Both cell values go in through one arg call: with two calls,
    // a "%4" inside the first value would be filled in by the second.
    QString message = QStringLiteral("la hoja trae dos valores en la celda %1%2 («%3» y «%4»)")
                          .arg(columnName(clash.column))
                          .arg(index + 1)
                          .arg(clashValue(clash.kept), clashValue(clash.dropped));
    if (clash.others == 1) {
        message += QStringLiteral(" y en 1 celda más de este renglón");
    } else if (clash.others > 1) {
        message += QStringLiteral(" y en %1 celdas más de este renglón").arg(clash.others);
    }
    return message;
}

bool isBlankRow(const ImportCells &cells)
{
    // A row with no cells at all counts as blank too.
    return std::ranges::all_of(cells, [](const QString &cell) { return cell.trimmed().isEmpty(); });
}

// One data row read through the mapping: a mapped cell beyond the row's end is empty, an unmapped
// field is absent.
class MappedRow final
{
public:
    MappedRow(const ImportCells &cells, const ColumnMapping &mapping)
        : _cells(cells)
        , _mapping(mapping)
    {
    }

    std::optional<QString> cell(ImportField field) const
    {
        const std::optional<int> column = _mapping.columnOf(field);
        if (!column) {
            return std::nullopt;
        }
        const auto index = static_cast<std::size_t>(*column);
        return index < _cells.size() ? _cells[index].trimmed() : QString();
    }

    // The trimmed cell when the field is mapped and the cell is not blank.
    std::optional<QString> given(ImportField field) const
    {
        std::optional<QString> text = cell(field);
        if (!text || text->isEmpty()) {
            return std::nullopt;
        }
        return text;
    }

private:
    // Held by reference, so the cells and the mapping must outlive this object; validateImport
    // makes one per row inside its loop.
    const ImportCells &_cells;
    const ColumnMapping &_mapping;
};

// A money cell of that field in cents, or the message that refuses the row: a word beside the figure
// that is not the shop's own money says which, anything else is the field's plain refusal.
std::variant<qint64, QString> moneyCellOf(const QString &cell, const QString &field, const QString &invalid)
{
    const ImportMoney money = readImportMoney(cell);
    if (!money.refusal.isEmpty()) {
        return field + QLatin1Char(' ') + money.refusal;
    }
    if (!money.cents) {
        return invalid;
    }
    return *money.cents;
}

// The row, or the message of the first check it fails.
std::variant<ImportRow, QString> readRow(const MappedRow &cells, ImportRow row, const QSet<QString> &accepted)
{
    // The row comes in by value with its number and code already set. The remaining fields are
    // filled in here, and a failed check returns its message instead of the half-filled copy.
    row.description = cells.cell(ImportField::description).value_or(QString());
    if (row.description.isEmpty()) {
        return QStringLiteral("falta la descripción");
    }
    // Only rows that passed are in the set: if rows 2 and 3 share a code and row 2 has a bad
    // price, row 3 is still taken.
    if (accepted.contains(row.code)) {
        return QStringLiteral("código repetido dentro del archivo");
    }
    const auto price = moneyCellOf(cells.cell(ImportField::price).value_or(QString()),
                                   QStringLiteral("precio"), QStringLiteral("precio inválido"));
    if (const auto *message = std::get_if<QString>(&price)) {
        return *message;
    }
    row.price = std::get<qint64>(price);
    if (row.price <= 0) {
        return QStringLiteral("precio inválido");
    }
    // A blank cell leaves the cost at 0 with costGiven false, and productFor then keeps the stored
    // cost on an update. A written 0 sets the flag and replaces it.
    if (const auto text = cells.given(ImportField::cost)) {
        const auto cost = moneyCellOf(*text, QStringLiteral("costo"), QStringLiteral("costo inválido"));
        if (const auto *message = std::get_if<QString>(&cost)) {
            return *message;
        }
        row.cost = std::get<qint64>(cost);
        row.costGiven = true;
    }
    if (const auto text = cells.given(ImportField::wholesalePrice)) {
        const auto wholesale = moneyCellOf(*text, QStringLiteral("precio de mayoreo"),
                                           QStringLiteral("precio de mayoreo inválido"));
        if (const auto *message = std::get_if<QString>(&wholesale)) {
            return *message;
        }
        row.wholesalePrice = std::get<qint64>(wholesale);
    }
    // Stock needs no such flag: productFor does not put it in the product, and it travels on in
    // the plan item's row.
    if (const auto text = cells.given(ImportField::stock)) {
        const std::optional<double> stock = importQuantity(*text);
        if (!stock) {
            return QStringLiteral("existencia inválida");
        }
        row.stock = *stock;
    }
    if (const auto text = cells.given(ImportField::minStock)) {
        const std::optional<double> minStock = importQuantity(*text);
        if (!minStock) {
            return QStringLiteral("mínimo inválido");
        }
        row.minStock = *minStock;
        row.minStockGiven = true;
    }
    // A blank cell leaves the unit unset, so productFor falls back on the stored unit or "unit"; a
    // word importUnit does not know refuses the row.
    if (const auto text = cells.given(ImportField::unit)) {
        row.unit = importUnit(*text);
        if (!row.unit) {
            return QStringLiteral("tipo de venta inválido");
        }
    }
    row.department = cells.given(ImportField::department);
    return row;
}

} // namespace

bool ImportValidation::rejectedWhole() const
{
    // A lone data row without a code also leaves one error with no code. Under a header in the
    // table's first row its number is 2, so the row test tells the two cases apart.
    return rows.empty() && errors.size() == 1 && !errors.front().code && errors.front().row < 2;
}

ImportValidation validateImport(const ImportTable &table, const ColumnMapping &mapping)
{
    if (table.rows().empty()) {
        return refusedWhole(QStringLiteral("el archivo está vacío"), 0);
    }
    if (!mapping.hasRequired()) {
        return refusedWhole(
            QStringLiteral(
                "el archivo debe traer columnas de código, descripción y precio (revisa el encabezado)"),
            0);
    }
    const auto total = static_cast<qsizetype>(table.rows().size());
    // The header's index is zero-based: 10 table rows with the header at 0 leave 9. Blank rows
    // count here, and so towards the maximum.
    const int dataRows = static_cast<int>(std::max<qsizetype>(0, total - mapping.headerRow - 1));
    if (dataRows > maxImportRows) {
        return refusedWhole(QStringLiteral("el archivo trae %1 renglones; el máximo por importación es %2")
                                .arg(dataRows)
                                .arg(maxImportRows),
                            dataRows);
    }
    ImportValidation validation{{}, {}, dataRows};
    QSet<QString> accepted;
    for (qsizetype index = mapping.headerRow + 1; index < total; ++index) {
        const ImportCells &cells = table.rows()[static_cast<std::size_t>(index)];
        // Passed over without an error though dataRows counts it, so rows and errors together can
        // come to less than dataRows.
        if (isBlankRow(cells)) {
            continue;
        }
        const MappedRow mapped(cells, mapping);
        ImportRow row;
        row.row = static_cast<int>(index) + 1;
        row.code = visibleCode(mapped.cell(ImportField::code).value_or(QString()));
        // A row the sheet gives two values in one cell is not what its owner wrote: both are shown.
        if (const auto clash = table.clashes().find(static_cast<std::size_t>(index));
            clash != table.clashes().end()) {
            // The clash is checked before the missing code, so the code may still be empty here
            // and is then left out of the error.
            validation.errors.push_back({row.row, row.code.isEmpty() ? std::nullopt : std::optional(row.code),
                                         clashMessage(clash->second, clash->first)});
            continue;
        }
        if (row.code.isEmpty()) {
            validation.errors.push_back({row.row, std::nullopt, QStringLiteral("falta el código")});
            continue;
        }
        auto read = readRow(mapped, row, accepted);
        if (auto *message = std::get_if<QString>(&read)) {
            validation.errors.push_back({row.row, row.code, *message});
            continue;
        }
        // Added only once the row has passed, which is what the repeated-code check in readRow
        // relies on.
        accepted.insert(row.code);
        validation.rows.push_back(std::get<ImportRow>(std::move(read)));
    }
    return validation;
}

std::optional<double> importQuantity(const QString &text)
{
    return readTypedNumber(figureOf(text)).value;
}

std::optional<QString> importUnit(const QString &text)
{
    // The names are compared with what normalizeHeader returns, so a new one must be written in
    // that form. "h87", "kgm", "ltr" and "e48" are UN/CEFACT unit codes for piece, kilogram, litre
    // and service unit.
    static const std::vector<std::pair<QString, QStringList>> units = {
        {QStringLiteral("unit"),
         {"unidad", "pieza", "piezas", "pz", "pza", "u", "unit", "und", "porunidad", "porpieza", "paquete",
          "caja", "h87"}},
        {QStringLiteral("kg"),
         {"granel", "kg", "kilo", "kilos", "kilogramo", "kilogramos", "g", "pesable", "agranel", "porkilo",
          "kgm"}},
        {QStringLiteral("liter"), {"litro", "litros", "l", "lt", "lts", "ltr", "liter", "porlitro"}},
        {QStringLiteral("service"), {"servicio", "service", "e48"}},
    };
    const QString normalized = normalizeHeader(text);
    if (normalized.isEmpty()) {
        return std::nullopt;
    }
    for (const auto &[key, names] : units) {
        if (names.contains(normalized)) {
            return key;
        }
    }
    return std::nullopt;
}
