#pragma once

#include <cstdint>
#include <optional>

// Rounds half away from zero (2.5 → 3, −2.5 → −3); nothing for NaN, an infinity or a value past
// the 64-bit range, so that a broken figure never becomes an amount of money.
std::optional<std::int64_t> roundHalfAwayFromZero(double value);

// The value written as decimal text with `decimals` digits after the point and read back, so that
// 2.345 shows and compares as the text a person would write; NaN and infinities come back unchanged.
double roundedToDecimals(double value, int decimals);
