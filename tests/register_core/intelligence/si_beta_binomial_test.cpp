/*
 * Checks a log-gamma function and the upper tail of the beta-binomial distribution: the chance of
 * k or more voids in n, given the store's usual rate. Both are compared with reference values
 * computed separately.
 */
#include "intelligence/si_beta_binomial.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(LanczosLnGamma, matchesTheLogGammaToTenDecimals)
{
    // References from Python's math.lgamma.
    struct Row
    {
        double x;
        double expected;
    };
    const Row rows[] = {{1.0, 0.0},
                        {2.0, 0.0},
                        {0.5, 0.5723649429247},
                        {7.5, 7.534364236758734},
                        {100.25, 360.2845596377643}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.x);
        // The tolerance is absolute up to 1 and relative above it: about 3.6e-8 for the value near
        // 360.
        EXPECT_NEAR(lanczosLnGamma(row.x), row.expected, 1e-10 * std::max(1.0, std::abs(row.expected)));
    }
}

TEST(BetaBinomialTail, sumsTheUpperTailOfTheStoresUsualVoidRate)
{
    // References summed in Python from math.lgamma with the same shapes.
    struct Row
    {
        std::int64_t k;
        std::int64_t n;
        double a;
        double b;
        double expected;
    };
    // With no counts to go by, one in one has a chance of 0.025, so the starting shapes stand 1 to
    // 39. For k of 0 or less the tail is everything, 1, and for k above n it is 0.
    const Row rows[] = {{5, 20, 3, 100, 0.0010616264889335562},
                        {3, 40, 2, 300, 0.007507770821217654},
                        {12, 60, 10, 500, 1.069103487685698e-07},
                        {1, 1, 0, 0, 0.025},
                        {0, 30, 1, 50, 1.0},
                        {0, 0, 1, 50, 1.0},
                        {21, 20, 3, 100, 0.0},
                        {-4, 20, 3, 100, 1.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.k << " of " << row.n);
        const double tail = betaBinomialTail(row.k, row.n, row.a, row.b);
        // The floor of 1e-6 leaves a tolerance of 1e-14 for an expected 0, where a purely relative
        // one would be zero.
        EXPECT_NEAR(tail, row.expected, 1e-8 * std::max(row.expected, 1e-6));
        EXPECT_GE(tail, 0.0);
        EXPECT_LE(tail, 1.0);
    }
}
