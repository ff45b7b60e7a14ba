#pragma once

#include <cstdint>
#include <optional>

// Rounds half away from zero (2.5 → 3, −2.5 → −3); nothing for NaN, an infinity or a value past
// the 64-bit range, so that a broken figure never becomes an amount of money.
std::optional<std::int64_t> roundHalfAwayFromZero(double value);
