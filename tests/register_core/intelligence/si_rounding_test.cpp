/*
 * Pins roundHalfAwayFromZero, which gives the nearest whole number, or nothing when the figure has
 * none in 64 bits.
 */
#include "intelligence/si_rounding.h"

#include <gtest/gtest.h>
#include <limits>

TEST(SiRounding, roundsHalvesAwayFromZeroAndRefusesBrokenFigures)
{
    struct Row
    {
        double value;
        std::optional<std::int64_t> expected;
    };
    // 1e15 + 0.5 is still exact in a double, so it is a true half. 1e19 exceeds the 64-bit limit
    // of about 9.22e18, where a plain conversion would be undefined.
    const Row rows[] = {{2.5, 3},
                        {-2.5, -3},
                        {2.4999, 2},
                        {-0.5, -1},
                        {0.49, 0},
                        {1e15 + 0.5, 1000000000000001},
                        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
                        {std::numeric_limits<double>::infinity(), std::nullopt},
                        {-std::numeric_limits<double>::infinity(), std::nullopt},
                        {1e19, std::nullopt},
                        {-1e19, std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(roundHalfAwayFromZero(row.value), row.expected);
    }
}
