#include "intelligence/si_rounding.h"

#include <cmath>

std::optional<std::int64_t> roundHalfAwayFromZero(double value)
{
    // 2^63 is exact in a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value >= limit || value < -limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::llround(value));
}
