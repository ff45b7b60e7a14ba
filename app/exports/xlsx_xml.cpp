/*
 * Turns values into the text and names that workbook parts need: escaped strings, column letters,
 * serial dates, numbers, the logo's size and sheet names. The free functions keep no state between
 * calls. SheetNames remembers what it has handed out, so one instance has to name all the sheets
 * of a workbook.
 */
#include "exports/xlsx_xml.h"

#include <QLocale>

#include <cmath>

namespace {

constexpr int sheetNameLimit = 31;
constexpr qint64 millisPerDay = 86400000;

bool allowedInXml(char32_t code)
{
    if (code < 0x20) {
        return code == u'\t' || code == u'\n' || code == u'\r';
    }
    // xmlEscaped passes single UTF-16 units, so the surrogate range is what drops an unpaired
    // half.
    return !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
}

} // namespace

QString xmlEscaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const QChar unit = text.at(at);
        // A valid pair is copied whole, since allowedInXml would reject either half by itself.
        if (unit.isHighSurrogate() && at + 1 < size && text.at(at + 1).isLowSurrogate()) {
            escaped.append(unit);
            escaped.append(text.at(++at));
            continue;
        }
        switch (unit.unicode()) {
        case u'&':
            escaped.append(QStringLiteral("&amp;"));
            break;
        case u'"':
            escaped.append(QStringLiteral("&quot;"));
            break;
        case u'<':
            escaped.append(QStringLiteral("&lt;"));
            break;
        case u'>':
            escaped.append(QStringLiteral("&gt;"));
            break;
        default:
            if (allowedInXml(unit.unicode())) {
                escaped.append(unit);
            }
        }
    }
    return escaped;
}

// Base 26 without a zero digit, hence the minus one in both steps: 28 gives B, then 1 gives A,
// making AB. Zero or less gives an empty text.
QString columnLetters(int column)
{
    QString letters;
    for (int rest = column; rest > 0; rest = (rest - 1) / 26) {
        letters.prepend(QChar(u'A' + (rest - 1) % 26));
    }
    return letters;
}

// Counting from this day makes 1 March 1900 day 61, as spreadsheets number it.
qint64 serialDay(const QDateTime &when)
{
    return QDate(1899, 12, 30).daysTo(when.date());
}

// Milliseconds within the second are dropped. Noon adds .50000000 to the day, and eight decimals
// resolve less than a millisecond.
QString serialDateTime(const QDateTime &when)
{
    const QTime time = when.time();
    const qint64 millis = serialDay(when) * millisPerDay + QTime(0, 0).secsTo(time) * qint64{1000};
    return QString::number(static_cast<double>(millis) / millisPerDay, 'f', 8);
}

// Infinity and NaN have no numeric form in a cell and become 0. The 1e15 bound keeps the cast to
// qint64 in range and exact.
QString numberText(double value)
{
    if (!std::isfinite(value)) {
        return QStringLiteral("0");
    }
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The width and height are big-endian at bytes 16 and 20, so 24 bytes are enough. Zero sizes and
// those beyond an int give none.
std::optional<QSize> pngSize(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 24 || !bytes.startsWith(signature)) {
        return std::nullopt;
    }
    const auto bigEndian = [&bytes](int offset) {
        quint32 value = 0;
        for (int at = offset; at < offset + 4; ++at) {
            value = (value << 8) | static_cast<quint8>(bytes.at(at));
        }
        return value;
    };
    const quint32 width = bigEndian(16);
    const quint32 height = bigEndian(20);
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) {
        return std::nullopt;
    }
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

QString SheetNames::take(const QString &title, int position)
{
    QString name = title;
    for (const QChar forbidden : QStringLiteral("[]:*?/\\'")) {
        name.replace(forbidden, QLatin1Char(' '));
    }
    name = name.trimmed();
    if (name.isEmpty()) {
        name = QStringLiteral("Hoja") + QString::number(position);
    }
    if (name.size() > sheetNameLimit) {
        name = name.left(sheetNameLimit).trimmed();
    }
    QString candidate = name;
    for (int number = 2; _taken.count(candidate.toLower()) > 0; ++number) {
        const QString suffix = QStringLiteral(" (%1)").arg(number);
        // The suffix is put on the base name, not on the last candidate, and the base is shortened
        // to fit: " (2)" leaves it 27 characters.
        candidate = name.left(sheetNameLimit - suffix.size()) + suffix;
    }
    _taken.insert(candidate.toLower());
    return candidate;
}
