/*
 * Converts between ISO text, QDateTime and the microsecond count a Timestamp holds. Parsing tries
 * a reader of fixed positions first and gives what that one declines to a regular expression;
 * parseIso only adds the exception to tryParseIso's empty result. Writing splits the count into
 * days, time of day and leftover microseconds with floor division, so times before 1970 also get
 * non-negative parts.
 */
#include "domain/base/timestamp.h"

#include "domain/base/errors.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <array>
#include <chrono>

namespace {

// C++ division truncates towards zero, which would leave negative remainders before the epoch: -1
// / 1000 is 0, while this gives -1 and a remainder of 999. The divisor must be positive, since
// only the value's sign is looked at.
qint64 floorDivision(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

const QRegularExpression &isoPattern()
{
    // Compiled once and kept. Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8
    // the zone; tryParseIso reads them by these numbers, so a new capturing group would shift
    // them.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)"
                       R"((Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    return pattern;
}

// Takes a signed zone as the pattern lets it through; the caller deals with "Z" itself. "-05:30"
// loses its colon, reads as 5 hours and 30 minutes and gives -19800; "+02" has no minutes and
// gives 7200.
qint64 offsetSeconds(const QString &zone)
{
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    return static_cast<qint64>(sign) * (hours * 3600 + minutes * 60);
}

// The forms the register writes, "2026-03-30T10:00:00.000Z" and, for a time with microseconds,
// "2026-03-30T10:00:00.000123Z", read without the pattern: reading the times of a year of sales is
// otherwise mostly spent matching it. Any other text, or one whose fields are out of range, is left
// to the pattern.
std::optional<qint64> canonicalMicros(const QString &text)
{
    constexpr qsizetype millisLength = 24;
    constexpr qsizetype microsLength = 27;
    // The length is tested before anything else because back() and the fixed indexes below need
    // the characters to be there.
    if ((text.size() != millisLength && text.size() != microsLength) || text.back() != QLatin1Char('Z')) {
        return std::nullopt;
    }
    const auto digits = [&text](qsizetype from, qsizetype count) -> int {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9') {
                return -1;
            }
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    struct Separator
    {
        qsizetype at;
        char16_t character;
    };
    constexpr Separator separators[] = {{4, u'-'}, {7, u'-'}, {10, u'T'}, {13, u':'}, {16, u':'}, {19, u'.'}};
    for (const Separator &separator : separators) {
        if (text.at(separator.at).unicode() != separator.character) {
            return std::nullopt;
        }
    }
    const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
    const int hour = digits(11, 2);
    const int minute = digits(14, 2);
    const int second = digits(17, 2);
    // Twenty characters before the fraction and the final Z leave 3 digits of a 24-character text,
    // or 6 of a 27-character one.
    const int fraction = digits(20, text.size() - 21);
    if (!date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59
        || fraction < 0) {
        return std::nullopt;
    }
    // QDate counts Julian days, and this is the one of 1970-01-01, so 1970-01-02 comes out as
    // 86400 seconds.
    constexpr qint64 julianDayOfEpoch = 2440588;
    const qint64 seconds =
        (date.toJulianDay() - julianDayOfEpoch) * 86400 + hour * 3600 + minute * 60 + second;
    // Three digits are milliseconds and need scaling: ".120" adds 120000, while ".000123" adds 123
    // as it stands.
    return seconds * Timestamp::microsPerSecond
           + (text.size() == millisLength ? qint64{fraction} * 1000 : fraction);
}

} // namespace

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    // The source ends at milliseconds, so the last three digits of the count are zero.
    return Timestamp(dateTime.toMSecsSinceEpoch() * 1000);
}

std::optional<Timestamp> Timestamp::tryParseIso(const QString &text)
{
    if (const std::optional<qint64> micros = canonicalMicros(text)) {
        return Timestamp(*micros);
    }
    const QRegularExpressionMatch match = isoPattern().match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // Padding and then cutting makes six digits of any fraction: "5" becomes 500000, and
    // "123456789" becomes 123456, cut rather than rounded. With no fraction it is 0.
    const QString fraction = (match.captured(7) + QStringLiteral("000000")).left(6);
    const qint64 subsecondMicros = fraction.toLongLong();
    const QString zone = match.captured(8);

    qint64 wholeSecondMicros = 0;
    if (zone.isEmpty()) {
        const QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid()) {
            return std::nullopt;
        }
        wholeSecondMicros = local.toMSecsSinceEpoch() * 1000;
    } else {
        const QDateTime utc(date, time, Qt::UTC);
        const qint64 offset =
            zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0 ? 0 : offsetSeconds(zone);
        // A positive offset is ahead of UTC, so it is subtracted: 10:00+02:00 is 08:00 UTC. The
        // division is exact even before 1970, because the time was built from whole seconds.
        wholeSecondMicros = (utc.toMSecsSinceEpoch() / 1000 - offset) * microsPerSecond;
    }
    // The fraction is added last because QDateTime would drop its microseconds. It counts forward
    // from the whole second before the epoch too: 23:59:59.5 on 1969-12-31 is -1000000 + 500000.
    return Timestamp(wholeSecondMicros + subsecondMicros);
}

Timestamp Timestamp::parseIso(const QString &text)
{
    if (const std::optional<Timestamp> parsed = tryParseIso(text)) {
        return *parsed;
    }
    throw TypeError(QString(), QStringLiteral("La fecha «%1» no es válida").arg(text));
}

QString Timestamp::toIso() const
{
    // For -1 microsecond this gives millisecond -1 and 999 left over, written as
    // 1969-12-31T23:59:59.999999Z.
    const qint64 millis = floorDivision(_micros, 1000);
    const qint64 extraMicros = _micros - millis * 1000;
    constexpr qint64 millisPerDay = 86400000;
    const qint64 days = floorDivision(millis, millisPerDay);
    // Years 1 to 9999 are written digit by digit: every recording writes times, and formatting
    // through QDateTime costs more than the rest of writing a stock movement's row.
    constexpr qint64 firstDay = -719162; // 0001-01-01
    constexpr qint64 lastDay = 2932896;  // 9999-12-31
    // The year is put in exactly four digits below, with no room for a sign or a fifth digit, so
    // other years take the slower road.
    if (days < firstDay || days > lastDay) {
        QString text = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC)
                           .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        if (extraMicros != 0) {
            text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
        }
        return text + QLatin1Char('Z');
    }
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
    const qint64 ofDay = millis - days * millisPerDay;
    // Room for the longest form, the one with six fraction digits; put and mark do not check the
    // bound.
    std::array<char, 27> text{};
    std::size_t length = 0;
    // Writes from the last digit back, which fills in leading zeros: 7 in two digits is "07". The
    // value must not be negative, and digits beyond the width are lost.
    const auto put = [&text, &length](qint64 value, int digits) {
        for (int index = digits - 1; index >= 0; --index) {
            text[length + static_cast<std::size_t>(index)] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        length += static_cast<std::size_t>(digits);
    };
    const auto mark = [&text, &length](char character) { text[length++] = character; };
    put(static_cast<int>(date.year()), 4);
    mark('-');
    put(static_cast<unsigned>(date.month()), 2);
    mark('-');
    put(static_cast<unsigned>(date.day()), 2);
    mark('T');
    put(ofDay / 3600000, 2);
    mark(':');
    put(ofDay / 60000 % 60, 2);
    mark(':');
    put(ofDay / 1000 % 60, 2);
    mark('.');
    put(ofDay % 1000, 3);
    if (extraMicros != 0) {
        put(extraMicros, 3);
    }
    mark('Z');
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(length));
}

QDateTime Timestamp::toDateTime() const
{
    // Floored like toIso, so both name the same millisecond for a time before the epoch.
    return QDateTime::fromMSecsSinceEpoch(floorDivision(_micros, 1000), Qt::UTC);
}
