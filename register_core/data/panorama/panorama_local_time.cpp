/*
 * Turns instants into local dates, weekdays and hours by adding a remembered zone offset to UTC
 * seconds and splitting the result with integer arithmetic.
 */
#include "data/panorama/panorama_local_time.h"

#include <QDateTime>

namespace {

constexpr qint64 quarterHourMicros = 15LL * 60 * Timestamp::microsPerSecond;
constexpr qint64 secondsPerDay = 86400;
constexpr qint64 julianDayOfEpoch = 2440588;

// Rounds down where plain division rounds toward zero, so times before 1970 land in the right
// slot: -1 over 86400 gives -1, not 0. The divisor must be positive.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

} // namespace

PanoramaLocalTime::Local PanoramaLocalTime::of(Timestamp at)
{
    const qint64 slot = floorDiv(at.micros(), quarterHourMicros);
    auto found = _offsetSeconds.find(slot);
    if (found == _offsetSeconds.end()) {
        // The slot's start stands for all of its instants, so one zone reading serves the whole
        // quarter hour.
        const QDateTime local = Timestamp::fromMicros(slot * quarterHourMicros).toDateTime().toLocalTime();
        found = _offsetSeconds.insert(slot, local.offsetFromUtc());
    }
    const qint64 localSeconds = floorDiv(at.micros(), Timestamp::microsPerSecond) + found.value();
    const qint64 day = floorDiv(localSeconds, secondsPerDay);
    const QDate date = QDate::fromJulianDay(julianDayOfEpoch + day);
    return {date, date.dayOfWeek(), static_cast<int>((localSeconds - day * secondsPerDay) / 3600)};
}

Timestamp PanoramaLocalTime::midnightOf(Timestamp at)
{
    const QDate day = at.toDateTime().toLocalTime().date();
    return Timestamp::fromDateTime(QDateTime(day, QTime(0, 0), Qt::LocalTime));
}
