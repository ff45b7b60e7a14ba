#include "domain/cash/shift.h"

namespace {

constexpr qint64 longestShiftMicros = 18LL * 60 * 60 * 1000 * 1000;

} // namespace

bool Shift::needsCut(const Timestamp &now) const
{
    if (!isOpen()) {
        return false;
    }
    if (recovered) {
        return true;
    }
    // Either way round: a shift opened under a clock far ahead of this one is just as stale.
    const qint64 apart = now.micros() - openedAt.micros();
    return apart > longestShiftMicros || apart < -longestShiftMicros;
}
