#include "data/catalog_import/import_validation.h"

#include "domain/base/money.h"
#include "domain/base/typed_number.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <variant>

namespace {

ImportValidation refusedWhole(const QString &message, int dataRows)
{
    return {{}, {{1, std::nullopt, message}}, dataRows};
}

bool isBlankRow(const ImportCells &cells)
{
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
    const ImportCells &_cells;
    const ColumnMapping &_mapping;
};

// Why a money cell of that field is refused for the currency it names, if it names another one.
std::optional<QString> foreignMoneyReason(const QString &field, const std::optional<QString> &cell)
{
    const std::optional<QString> currency = cell ? foreignCurrencyOf(*cell) : std::nullopt;
    if (!currency) {
        return std::nullopt;
    }
    return QStringLiteral("%1 en otra moneda (%2): captúralo en pesos").arg(field, *currency);
}

// The row, or the message of the first check it fails.
std::variant<ImportRow, QString> readRow(const MappedRow &cells, ImportRow row, const QSet<QString> &accepted)
{
    row.description = cells.cell(ImportField::description).value_or(QString());
    if (row.description.isEmpty()) {
        return QStringLiteral("falta la descripción");
    }
    if (accepted.contains(row.code)) {
        return QStringLiteral("código repetido dentro del archivo");
    }
    if (auto foreign = foreignMoneyReason(QStringLiteral("precio"), cells.cell(ImportField::price))) {
        return *foreign;
    }
    const std::optional<qint64> price = importCents(cells.cell(ImportField::price).value_or(QString()));
    if (!price || *price <= 0) {
        return QStringLiteral("precio inválido");
    }
    row.price = *price;
    if (const auto text = cells.given(ImportField::cost)) {
        if (auto foreign = foreignMoneyReason(QStringLiteral("costo"), text)) {
            return *foreign;
        }
        const std::optional<qint64> cost = importCents(*text);
        if (!cost) {
            return QStringLiteral("costo inválido");
        }
        row.cost = *cost;
        row.costGiven = true;
    }
    if (const auto text = cells.given(ImportField::wholesalePrice)) {
        if (auto foreign = foreignMoneyReason(QStringLiteral("precio de mayoreo"), text)) {
            return *foreign;
        }
        row.wholesalePrice = importCents(*text);
        if (!row.wholesalePrice) {
            return QStringLiteral("precio de mayoreo inválido");
        }
    }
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
        if (isBlankRow(cells)) {
            continue;
        }
        const MappedRow mapped(cells, mapping);
        ImportRow row;
        row.row = static_cast<int>(index) + 1;
        row.code = mapped.cell(ImportField::code).value_or(QString());
        if (row.code.isEmpty()) {
            validation.errors.push_back({row.row, std::nullopt, QStringLiteral("falta el código")});
            continue;
        }
        auto read = readRow(mapped, row, accepted);
        if (auto *message = std::get_if<QString>(&read)) {
            validation.errors.push_back({row.row, row.code, *message});
            continue;
        }
        accepted.insert(row.code);
        validation.rows.push_back(std::get<ImportRow>(std::move(read)));
    }
    return validation;
}

QString figureOf(const QString &cell)
{
    QString figure;
    figure.reserve(cell.size());
    for (const QChar character : cell) {
        if (!character.isSpace() && character.category() != QChar::Symbol_Currency) {
            figure.append(character);
        }
    }
    qsizetype first = 0;
    while (first < figure.size() && figure[first].isLetter()) {
        ++first;
    }
    qsizetype last = figure.size();
    while (last > first && (figure[last - 1].isLetter() || figure[last - 1] == u'.')) {
        --last;
    }
    return figure.mid(first, last - first);
}

namespace {

// The three-letter codes of the world's currencies, as the locales this computer knows use them.
const QSet<QString> &currencyCodes()
{
    static const QSet<QString> codes = [] {
        QSet<QString> found;
        for (const QLocale &locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
            if (code.size() == 3) {
                found.insert(code.toUpper());
            }
        }
        return found;
    }();
    return codes;
}

// The pieces of a cell around and between its figures: "US$10 M.N." gives "US$" and "M.N".
QStringList wordsAround(const QString &cell)
{
    QStringList words;
    QString word;
    const auto flush = [&] {
        while (word.startsWith(u'.')) {
            word.remove(0, 1);
        }
        while (word.endsWith(u'.')) {
            word.chop(1);
        }
        if (!word.isEmpty()) {
            words.append(word);
        }
        word.clear();
    };
    for (const QChar character : cell) {
        if (character.isDigit() || character.isSpace() || character == u',' || character == u'-'
            || character == u'+') {
            flush();
        } else {
            word.append(character);
        }
    }
    flush();
    return words;
}

} // namespace

std::optional<QString> foreignCurrencyOf(const QString &cell)
{
    // The shop's own money, as exports write it around a figure (lower case, without points).
    static const QStringList own = {QStringLiteral("$"),   QStringLiteral("mxn"),  QStringLiteral("mxp"),
                                    QStringLiteral("mn"),  QStringLiteral("peso"), QStringLiteral("pesos"),
                                    QStringLiteral("mx$"), QStringLiteral("mex$")};
    static const QStringList foreignNames = {QStringLiteral("dólar"), QStringLiteral("dólares"),
                                             QStringLiteral("dolar"), QStringLiteral("dolares"),
                                             QStringLiteral("dls"),   QStringLiteral("dlls"),
                                             QStringLiteral("euro"),  QStringLiteral("euros")};
    for (const QString &word : wordsAround(cell)) {
        const QString key = word.toLower().remove(u'.');
        if (key.isEmpty() || own.contains(key)) {
            continue;
        }
        const bool otherSign = std::ranges::any_of(key, [](QChar character) {
            return character.category() == QChar::Symbol_Currency && character != u'$';
        });
        const bool dollarOfElsewhere = key.size() > 1 && key.endsWith(u'$')
                                       && std::ranges::all_of(key.first(key.size() - 1), [](QChar character) {
                                              return character.isLetter();
                                          });
        if (otherSign || dollarOfElsewhere || foreignNames.contains(key)) {
            return word;
        }
        const QString code = key.toUpper();
        if (code.size() == 3 && currencyCodes().contains(code)) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<qint64> importCents(const QString &text)
{
    if (foreignCurrencyOf(text)) {
        return std::nullopt;
    }
    const TypedNumber number = readTypedNumber(figureOf(text));
    if (!number.value) {
        return std::nullopt;
    }
    return centsFromPesos(*number.value);
}

std::optional<double> importQuantity(const QString &text)
{
    return readTypedNumber(figureOf(text)).value;
}

std::optional<QString> importUnit(const QString &text)
{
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
