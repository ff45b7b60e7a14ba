/*
 * Supplies the current time as a Timestamp, read from the system clock in microseconds.
 */
#include "domain/base/clock.h"

#include <chrono>

Clock::~Clock() = default;

Timestamp SystemClock::now() const
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Timestamp::fromMicros(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
}
