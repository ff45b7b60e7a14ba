#include "intelligence/si_rounding.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::optional<std::int64_t> roundHalfAwayFromZero(double value)
{
    // 2^63 is exact in a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value >= limit || value < -limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::llround(value));
}

double roundedToDecimals(double value, int decimals)
{
    if (!std::isfinite(value)) {
        return value;
    }
    // 350 characters hold any double printed in fixed notation with a few decimals.
    std::array<char, 350> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    return std::strtod(text.data(), nullptr);
}
