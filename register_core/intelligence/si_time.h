#pragma once

#include <chrono>
#include <cstdint>

// An instant on the UTC time line, in microseconds like the rest of the register's times.
using SiInstant = std::chrono::sys_time<std::chrono::microseconds>;

// Where the engine reads "now": it never looks at a clock of its own, so tests pin time.
class SiClock
{
public:
    virtual ~SiClock() = default;
    virtual SiInstant now() const = 0;
};

// How far the register's wall clock stands from UTC at a given instant; the engine names local
// days, hours and weekdays through it alone, so a daylight-saving change is the zone's business.
class LocalTimeZone
{
public:
    virtual ~LocalTimeZone() = default;
    virtual std::chrono::seconds utcOffsetAt(SiInstant instant) const = 0;
};

// A zone that never changes its offset.
class FixedOffsetZone final : public LocalTimeZone
{
public:
    explicit FixedOffsetZone(std::chrono::seconds offset)
        : _offset(offset)
    {
    }
    std::chrono::seconds utcOffsetAt(SiInstant) const override { return _offset; }

private:
    std::chrono::seconds _offset;
};

// The zone of the operating system, as the C library reads it (the TZ variable on Linux).
class SystemTimeZone final : public LocalTimeZone
{
public:
    std::chrono::seconds utcOffsetAt(SiInstant instant) const override;
};

// An instant read on the register's wall clock: its local day index, hour 0 to 23 and weekday
// (0 = Sunday).
struct LocalReading
{
    std::int64_t day = 0;
    int hour = 0;
    int weekday = 0;
};

LocalReading readLocal(SiInstant instant, const LocalTimeZone &zone);

// The weight of a record at `at` in a model started at `origin`: 2^(m / 30240), m being the whole
// minutes between them, so it doubles every 21 days and reading a weighted total at `now` times
// 1 / weight(now) counts each record by its age without revisiting the total.
double halfLifeWeight(SiInstant origin, SiInstant at);
