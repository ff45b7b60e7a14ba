#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

class QDateTime;

// A point in time: UTC microseconds since the epoch. QDateTime only holds milliseconds, so the
// stored and sent form of every time is this one.
class Timestamp final
{
public:
    constexpr Timestamp() = default;

    static constexpr Timestamp fromMicros(qint64 micros) { return Timestamp(micros); }
    static Timestamp fromDateTime(const QDateTime &dateTime);
    // Reads "2025-03-07T18:04:05.120Z", offsets like "+02:00", up to nine fraction digits (beyond
    // the microsecond they are dropped) and zone-less text, which is local time. Throws TypeError.
    static Timestamp parseIso(const QString &text);
    static std::optional<Timestamp> tryParseIso(const QString &text);

    constexpr qint64 micros() const { return _micros; }
    // Canonical text: milliseconds always, three more digits only when the microseconds are not zero.
    // That text does not sort within one millisecond (".120Z" after ".120700Z"): SQL orders and
    // compares it as rtrim(text, 'Z'), which does, and indexes that form.
    QString toIso() const;
    QDateTime toDateTime() const;

    constexpr Timestamp plusMicros(qint64 micros) const { return Timestamp(_micros + micros); }
    constexpr Timestamp plusSeconds(qint64 seconds) const { return plusMicros(seconds * microsPerSecond); }
    constexpr Timestamp plusDays(qint64 days) const { return plusSeconds(days * 86400); }

    constexpr auto operator<=>(const Timestamp &) const = default;

    static constexpr qint64 microsPerSecond = 1000000;

private:
    constexpr explicit Timestamp(qint64 micros)
        : _micros(micros)
    {
    }

    qint64 _micros = 0;
};
