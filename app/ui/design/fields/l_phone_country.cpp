/*
 * Splits a stored phone text into a country and a national part, and builds that text again, over
 * one fixed table. A PhoneCountry is just a row index, so its getters look the row up on each
 * call. parse picks the row by the digits after "+"; compose leaves the prefix out for the store's
 * country, so a reader has to pass that same country to parse as the fallback.
 */
#include "ui/design/fields/l_phone_country.h"

#include <optional>

namespace {

struct Row
{
    const char *code;
    const char *name;
    const char *dial;
    QStringList aliases;
};

// The order of rows matters: index 0 is what a default PhoneCountry means, so México has to stay
// first, and among rows sharing code 1 the earliest is parse's default.
const QList<Row> &table()
{
    static const QList<Row> rows = {
        {"MX", "México", "52", {QStringLiteral("México"), QStringLiteral("Mexico")}},
        {"US", "Estados Unidos", "1", {QStringLiteral("Estados Unidos")}},
        {"CA", "Canadá", "1", {}},
        {"GT", "Guatemala", "502", {QStringLiteral("Guatemala")}},
        {"SV", "El Salvador", "503", {}},
        {"HN", "Honduras", "504", {}},
        {"NI", "Nicaragua", "505", {}},
        {"CR", "Costa Rica", "506", {}},
        {"PA", "Panamá", "507", {}},
        {"CU", "Cuba", "53", {}},
        {"DO", "República Dominicana", "1", {}},
        {"CO", "Colombia", "57", {QStringLiteral("Colombia")}},
        {"VE", "Venezuela", "58", {}},
        {"EC", "Ecuador", "593", {}},
        {"PE", "Perú", "51", {QStringLiteral("Perú"), QStringLiteral("Peru")}},
        {"BO", "Bolivia", "591", {}},
        {"CL", "Chile", "56", {}},
        {"AR", "Argentina", "54", {}},
        {"PY", "Paraguay", "595", {}},
        {"UY", "Uruguay", "598", {}},
        {"BR", "Brasil", "55", {}},
        {"ES", "España", "34", {}},
    };
    return rows;
}

} // namespace

PhoneCountry::PhoneCountry() = default;

const QList<PhoneCountry> &PhoneCountry::all()
{
    // Built once, on the first call, so the returned reference stays valid for the rest of the
    // program.
    static const QList<PhoneCountry> countries = [] {
        QList<PhoneCountry> list;
        for (int row = 0; row < table().size(); ++row) {
            list << PhoneCountry(row);
        }
        return list;
    }();
    return countries;
}

QString PhoneCountry::code() const
{
    return QString::fromLatin1(table().at(_row).code);
}

QString PhoneCountry::name() const
{
    return QString::fromUtf8(table().at(_row).name);
}

QString PhoneCountry::dialCode() const
{
    return QString::fromLatin1(table().at(_row).dial);
}

QStringList PhoneCountry::aliases() const
{
    return table().at(_row).aliases;
}

QString PhoneCountry::label() const
{
    return code() + QStringLiteral(" +") + dialCode();
}

PhoneCountry PhoneCountry::forStoreCountry(const QString &name)
{
    for (const PhoneCountry &country : all()) {
        // The name is compared too because some rows, such as Canadá, have no aliases.
        if (country.aliases().contains(name) || country.name() == name) {
            return country;
        }
    }
    return mexico();
}

PhoneCountry::Parsed PhoneCountry::parse(const QString &text, const PhoneCountry &fallback)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('+'))) {
        return {fallback, trimmed};
    }
    const QString rest = trimmed.mid(1);
    // Only ASCII digits count, so "+52 (55) 12" is matched as "525512".
    QString digits;
    for (const QChar c : rest) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
        }
    }
    qsizetype longest = 0;
    for (const PhoneCountry &country : all()) {
        if (digits.startsWith(country.dialCode())) {
            longest = std::max(longest, country.dialCode().size());
        }
    }
    if (longest == 0) {
        return {fallback, trimmed};
    }
    std::optional<PhoneCountry> found;
    for (const PhoneCountry &country : all()) {
        if (country.dialCode().size() == longest && digits.startsWith(country.dialCode())) {
            // Several countries share code 1. "+1 809" gives the fallback if it is one of them;
            // with México as fallback it gives US, the first such row.
            if (country == fallback) {
                found = country;
                break;
            }
            if (!found) {
                found = country;
            }
        }
    }
    // The national part starts just after the digit that completes the dialling code.
    qsizetype counted = 0;
    qsizetype end = 0;
    // Walks the original text, not the digits, so the national part keeps its punctuation: for
    // "+5-2 55 12" the loop stops after "5-2" and leaves "55 12".
    while (end < rest.size() && counted < longest) {
        if (rest.at(end) >= QLatin1Char('0') && rest.at(end) <= QLatin1Char('9')) {
            ++counted;
        }
        ++end;
    }
    // found is set here: a longest above zero came from a row that also passes the second loop's
    // test.
    return {*found, rest.mid(end).trimmed()};
}

QString PhoneCountry::compose(const PhoneCountry &country, const QString &national, const PhoneCountry &store)
{
    QString trimmed = national.trimmed();
    // Checked before the prefix is added, so a blank number is not stored as a bare dialling code.
    if (trimmed.isEmpty()) {
        return {};
    }
    if (country == store) {
        return trimmed;
    }
    return QStringLiteral("+") + country.dialCode() + QLatin1Char(' ') + trimmed;
}
