#include "intelligence/si_beta_binomial.h"

#include <cmath>
#include <gtest/gtest.h>

// Reference figures from Python's math.lgamma.
TEST(LanczosLnGamma, matchesTheExactLogGamma)
{
    EXPECT_NEAR(lanczosLnGamma(1.0), 0.0, 1e-10);
    EXPECT_NEAR(lanczosLnGamma(2.0), 0.0, 1e-10);
    EXPECT_NEAR(lanczosLnGamma(0.5), std::log(std::sqrt(M_PI)), 1e-10);
    EXPECT_NEAR(lanczosLnGamma(7.3), 7.147892523022248, 1e-9);
}

TEST(BetaBinomialTail, isTheChanceOfAtLeastKVoids)
{
    struct Row
    {
        const char *name;
        std::int64_t k, n;
        double a, b, expected;
    };
    const Row rows[] = {
        {"k above n", 5, 4, 25, 1000, 0.0},
        {"k = 0 is everything", 0, 40, 25, 1000, 1.0},
        {"6 voids in 40 sales", 6, 40, 25, 1000, 0.0006602038858032614},
        {"3 voids in 60 sales", 3, 60, 25, 1000, 0.1931916225567862},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(betaBinomialTail(row.k, row.n, row.a, row.b), row.expected, 1e-9);
    }
}
