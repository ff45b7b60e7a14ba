#pragma once

#include "domain/base/clock.h"

// A clock that moves a little on every read, as a real one does between two reads of the same
// moment: each read after the one before is `step` microseconds later than the clock it follows.
// Whoever reads it twice for one fact gets two different times.
class TickingClock final : public Clock
{
public:
    TickingClock(const Clock &follows, qint64 stepMicros)
        : _follows(follows)
        , _step(stepMicros)
    {
    }

    Timestamp now() const override
    {
        const Timestamp base = _follows.now();
        if (base != _base) {
            _base = base;
            _reads = 0;
        }
        return base.plusMicros(++_reads * _step);
    }

private:
    const Clock &_follows;
    const qint64 _step;
    mutable Timestamp _base;
    mutable qint64 _reads = 0;
};
