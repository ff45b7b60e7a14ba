/*
 * Serves the time from one stored value: reading it never moves it, and only set and the advance
 * methods change it, so a test can also step time back.
 */
#pragma once

#include "domain/base/clock.h"

// A clock that stands still until the test moves it.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(Timestamp start = Timestamp::fromMicros(1741370645120000)) // 2025-03-07T18:04:05.120Z
        : _now(start)
    {
    }

    Timestamp now() const override { return _now; }

    void set(Timestamp now) { _now = now; }
    void advanceMicros(qint64 micros) { _now = _now.plusMicros(micros); }
    void advanceSeconds(qint64 seconds) { _now = _now.plusSeconds(seconds); }
    void advanceDays(qint64 days) { _now = _now.plusDays(days); }

private:
    Timestamp _now;
};
