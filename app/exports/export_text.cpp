/*
 * Turns cell values into printed text and titles into file names. A cell enters through
 * formatCell, which settles empty cells, texts and date-times first and then passes the number
 * from numberIn to the formatter for the column's kind. Money, whole numbers and dates are
 * assembled here without asking a locale, so their separators do not vary with the machine. The
 * functions keep no state between calls.
 */
#include "exports/export_text.h"

#include "domain/base/errors.h"
#include "domain/catalog/unit_quantity.h"

#include <cmath>

namespace {

QString grouped(quint64 whole)
{
    QString digits = QString::number(whole);
    // Working from the right keeps the positions still to come valid: 1234567 gets a comma at 4
    // and then at 1, giving 1,234,567. Stopping above 0 keeps 123 from getting a leading comma.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(','));
    }
    return digits;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QChar plainLetter(QChar letter)
{
    // The two strings run in parallel, each letter being replaced by the one at the same index, so
    // an entry added to one needs its partner in the other.
    static const QString accented = QStringLiteral("áéíóúüñÁÉÍÓÚÜÑ");
    static const QString plain = QStringLiteral("aeiouunAEIOUUN");
    const qsizetype at = accented.indexOf(letter);
    return at < 0 ? letter : plain.at(at);
}

} // namespace

QString formatPesos(qint64 cents)
{
    // Negated as unsigned, because the lowest qint64 has no positive counterpart and a signed
    // negation would overflow.
    const quint64 magnitude = cents < 0 ? 0 - static_cast<quint64>(cents) : static_cast<quint64>(cents);
    // The sign comes from the cents and not from the whole pesos, so minus 5 cents still prints as
    // -$0.05.
    return QString(cents < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + grouped(magnitude / 100)
           + QLatin1Char('.') + twoDigits(static_cast<int>(magnitude % 100));
}

QString formatInteger(double number)
{
    const double rounded = std::round(number);
    // NaN and the infinities survive rounding and have no integer form, so they print as 0. A
    // value such as -0.4 becomes integer zero and loses its minus sign.
    if (!std::isfinite(rounded)) {
        return QStringLiteral("0");
    }
    const auto whole = static_cast<qint64>(rounded);
    const quint64 magnitude = whole < 0 ? 0 - static_cast<quint64>(whole) : static_cast<quint64>(whole);
    return (whole < 0 ? QStringLiteral("-") : QString()) + grouped(magnitude);
}

QString formatQuantity(double number)
{
    return quantityCountText(number);
}

QString formatPercent(double fraction)
{
    return formatPercentPoints(fraction * 100);
}

QString formatPercentPoints(double points)
{
    // One decimal is kept even for whole values, so 15 gives "15.0 %".
    return QString::number(points, 'f', 1) + QStringLiteral(" %");
}

QString formatDate(const QDateTime &when)
{
    const QDate day = when.date();
    return twoDigits(day.day()) + QLatin1Char('/') + twoDigits(day.month()) + QLatin1Char('/')
           + QString::number(day.year());
}

QString formatDateTime(const QDateTime &when)
{
    const QTime time = when.time();
    return formatDate(when) + QLatin1Char(' ') + twoDigits(time.hour()) + QLatin1Char(':')
           + twoDigits(time.minute());
}

QString isoDate(const QDateTime &when)
{
    const QDate day = when.date();
    return QString::number(day.year()) + QLatin1Char('-') + twoDigits(day.month()) + QLatin1Char('-')
           + twoDigits(day.day());
}

QString slugify(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar letter : text) {
        // Accents go before the case is lowered, which is why the letter table holds both cases.
        plain.append(plainLetter(letter));
    }
    plain = plain.toLower();
    QString slug;
    // Remembers that something other than a letter or digit was skipped. The hyphen is written
    // only when another character follows, so a run yields a single one and none stands at either
    // end: "Ventas del día (Caja 2)" gives "ventas-del-dia-caja-2".
    bool gap = false;
    for (const QChar letter : plain) {
        const char16_t code = letter.unicode();
        if ((code >= u'a' && code <= u'z') || (code >= u'0' && code <= u'9')) {
            if (gap && !slug.isEmpty()) {
                slug.append(QLatin1Char('-'));
            }
            gap = false;
            slug.append(letter);
        } else {
            gap = true;
        }
    }
    // A title made only of symbols still yields a usable name.
    return slug.isEmpty() ? QStringLiteral("exportacion") : slug;
}

qint64 roundedCents(double cents)
{
    // Casting NaN or an infinity to an integer is undefined, so those become 0 first.
    return std::isfinite(cents) ? static_cast<qint64>(std::round(cents)) : 0;
}

std::optional<double> numberIn(const ExportCell &cell, const ExportColumn &column)
{
    if (const auto *whole = std::get_if<qint64>(&cell)) {
        return static_cast<double>(*whole);
    }
    if (const auto *real = std::get_if<double>(&cell)) {
        return *real;
    }
    if (std::holds_alternative<QDateTime>(cell)) {
        throw ArgumentError(
            QStringLiteral("La columna «%1» lleva números y recibió una fecha").arg(column.header));
    }
    // Both an empty cell and a text end up here, as neither carries a number.
    return std::nullopt;
}

QString plainText(const ExportCell &cell)
{
    if (const auto *text = std::get_if<QString>(&cell)) {
        return *text;
    }
    if (const auto *whole = std::get_if<qint64>(&cell)) {
        return QString::number(*whole);
    }
    if (const auto *real = std::get_if<double>(&cell)) {
        // Seventeen significant digits are enough to read any double back exactly, at the price of
        // forms such as 0.10000000000000001.
        return QString::number(*real, 'g', 17);
    }
    if (const auto *when = std::get_if<QDateTime>(&cell)) {
        return when->toString(Qt::ISODate);
    }
    return {};
}

QString formatCell(const ExportColumn &column, const ExportCell &cell)
{
    if (std::holds_alternative<std::monostate>(cell)) {
        return {};
    }
    if (const auto *text = std::get_if<QString>(&cell)) {
        return *text;
    }
    // In a text column the date-time drops through to plainText and prints in ISO form; in a
    // numeric one it reaches numberIn, which throws.
    if (const auto *when = std::get_if<QDateTime>(&cell)) {
        if (column.kind == ExportColumnKind::dateTime) {
            return formatDateTime(*when);
        }
        if (column.kind == ExportColumnKind::date) {
            return formatDate(*when);
        }
    }
    if (!column.isNumeric()) {
        return plainText(cell);
    }
    // The dereference holds because empty cells and texts have returned above and a date-time
    // makes numberIn throw, which leaves just the two numeric alternatives.
    const double number = *numberIn(cell, column);
    switch (column.kind) {
    case ExportColumnKind::money:
        // Whole cents bypass the double, which cannot represent every integer beyond 2 to the
        // 53rd.
        if (const auto *whole = std::get_if<qint64>(&cell)) {
            return formatPesos(*whole);
        }
        return formatPesos(roundedCents(number));
    case ExportColumnKind::quantity:
        return formatQuantity(number);
    case ExportColumnKind::integer:
        return formatInteger(number);
    case ExportColumnKind::percent:
        return formatPercent(number);
    case ExportColumnKind::percentPoints:
        return formatPercentPoints(number);
    // These kinds returned above through isNumeric; they are listed to keep the switch complete.
    case ExportColumnKind::text:
    case ExportColumnKind::dateTime:
    case ExportColumnKind::date:
        break;
    }
    return plainText(cell);
}
