/*
 * Converts instants to local days and hours through a zone's offset, and weighs records by age.
 * The system zone gets its offset from the C library, and readLocal applies whichever zone it is
 * given.
 */
#include "intelligence/si_time.h"

#include "intelligence/si_calendar.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

constexpr std::int64_t secondsPerDay = 86400;
constexpr std::int64_t minutesPerHalfLife = 30240;

// Rounds toward negative infinity, where plain division truncates: one second before the epoch is
// day -1, not day 0, which keeps the hour in readLocal from going negative.
std::int64_t floorDivide(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

} // namespace

std::chrono::seconds SystemTimeZone::utcOffsetAt(SiInstant instant) const
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
    const auto cTime = static_cast<std::time_t>(seconds);
    std::tm fields{};
#if defined(_WIN32)
    // An instant the library cannot convert reads as UTC.
    if (localtime_s(&fields, &cTime) != 0) {
        return std::chrono::seconds{0};
    }
#else
    if (localtime_r(&cTime, &fields) == nullptr) {
        return std::chrono::seconds{0};
    }
#endif
    // The wall-clock fields read as if they were UTC, minus the instant itself, is the offset; this
    // avoids the non-standard tm_gmtoff.
    const std::int64_t wall =
        daysFromCivil(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday) * secondsPerDay
        + std::int64_t{fields.tm_hour} * 3600 + std::int64_t{fields.tm_min} * 60 + fields.tm_sec;
    return std::chrono::seconds{wall - seconds};
}

LocalReading readLocal(SiInstant instant, const LocalTimeZone &zone)
{
    const std::int64_t wall = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count()
                              + zone.utcOffsetAt(instant).count();
    const std::int64_t day = floorDivide(wall, secondsPerDay);
    return {day, static_cast<int>((wall - day * secondsPerDay) / 3600), weekdayOfDay(day)};
}

double halfLifeWeight(SiInstant origin, SiInstant at)
{
    const std::int64_t minutes = std::chrono::duration_cast<std::chrono::minutes>(at - origin).count();
    // Whole multiples of the period give exact powers of two: 60480 minutes weigh exactly 4. The
    // clamp keeps the exponent within int, and at ±2000 a double has already become infinity or
    // zero.
    if (minutes % minutesPerHalfLife == 0) {
        return std::ldexp(
            1.0, static_cast<int>(std::clamp<std::int64_t>(minutes / minutesPerHalfLife, -2000, 2000)));
    }
    return std::exp2(static_cast<double>(minutes) / static_cast<double>(minutesPerHalfLife));
}
