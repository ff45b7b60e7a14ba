/*
 * Checks the count distribution of tickets, the normal distribution behind its large-mean branch,
 * and the demand distribution that turns tickets into units. Reference tables supply the expected
 * masses, cumulative values and normal figures, while other rows carry constants or a formula
 * worked in the test. nbIterate hands each count and its probability to a visitor, nbCdf answers
 * cumulative questions and nbQuantile inverts it. The last tests feed SiDemandDistribution
 * ordinary figures and then broken ones, for which just the range of the answer is fixed.
 */
#include "intelligence/si_forecast.h"
#include "register_core/intelligence/si_distribution_reference.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Collects the masses of 0 to last inclusive: the visitor stores a mass before it answers whether
// to go on, so the visit that returns false is kept too. With last = 2 it stores three masses,
// hence the size of n + 1 expected below.
std::vector<double> massesUpTo(int last, double mean, double variance)
{
    std::vector<double> masses;
    nbIterate(
        [&](std::int64_t n, double probability) {
            masses.push_back(probability);
            return n < last;
        },
        mean, variance);
    return masses;
}

} // namespace

TEST(CountDistribution, walksTheMassesOfPoissonAndNegativeBinomialCounts)
{
    for (const CountMassReference &row : countMassReferences) {
        SCOPED_TRACE(testing::Message()
                     << "mean " << row.mean << " variance " << row.variance << " n " << row.n);
        const std::vector<double> masses = massesUpTo(row.n, row.mean, row.variance);
        ASSERT_EQ(masses.size(), static_cast<std::size_t>(row.n) + 1);
        // The tolerance is relative here because a tail mass can be tiny, and a fixed one would
        // then accept almost anything. The cumulative value takes an absolute tolerance.
        EXPECT_NEAR(masses.back(), row.mass, row.mass * 1e-9);
        EXPECT_NEAR(nbCdf(row.n, row.mean, row.variance), row.cumulative, 1e-12);
    }
}

TEST(CountDistribution, answersTheEdgesWithoutWalking)
{
    struct Row
    {
        const char *name;
        std::int64_t k;
        double mean;
        double variance;
        double expected;
    };
    // A negative count has probability 0 of being reached, whatever the mean. With a zero,
    // negative or NaN mean the whole mass sits on 0, so a count from 0 up answers 1. The last row
    // is Poisson of 2 up to 1: e^-2 × (1 + 2) = 0.406.
    const Row rows[] = {
        {"a negative count", -1, 3.0, 5.0, 0.0},
        {"no demand", 0, 0.0, 0.0, 1.0},
        {"a negative mean", 2, -1.0, 1.0, 1.0},
        {"a mean that is not a number", 2, notANumber, 1.0, 1.0},
        {"a variance that is not a number walks Poisson", 1, 2.0, notANumber, 0.4060058497098381}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(nbCdf(row.k, row.mean, row.variance), row.expected, 1e-12);
    }
}

TEST(CountDistribution, visitsOnlyZeroWithoutDemandAndStopsAtTheCap)
{
    std::vector<std::pair<std::int64_t, double>> visits;
    nbIterate(
        [&](std::int64_t n, double p) {
            visits.emplace_back(n, p);
            return true;
        },
        0.0, 4.0);
    // The visitor asked for more and the variance was 4, yet a mean of 0 ends the walk after the
    // single certain count.
    EXPECT_EQ(visits, (std::vector<std::pair<std::int64_t, double>>{{0, 1.0}}));

    std::int64_t walked = 0;
    nbIterate(
        [&](std::int64_t, double) {
            ++walked;
            return true;
        },
        3.0, 3.0);
    // This visitor never returns false, so the cap inside nbIterate is what ends the loop: 100000
    // visits, counts 0 to 99999.
    EXPECT_EQ(walked, 100000);
}

TEST(CountDistribution, switchesToTheSkewedNormalAboveFourHundredTickets)
{
    // The normal approximation with continuity and skew correction, worked by hand.
    const double sigma = std::sqrt(600.0);
    // Half a ticket is added to 531 because a continuous curve stands in for whole counts. Here z
    // is 31.5 / 24.49 = 1.286 and skew is 1.4 / 24.49 = 0.057, which lowers the argument of
    // normalCdf to about 1.280.
    const double z = (531.5 - 500.0) / sigma;
    const double skew = (2.0 * 600.0 / 500.0 - 1.0) / sigma;
    EXPECT_NEAR(nbCdf(531, 500.0, 600.0), normalCdf(z - skew * (z * z - 1.0) / 6.0), 1e-15);
    // Below the mean the variance is raised to the mean.
    EXPECT_NEAR(nbCdf(500, 500.0, 100.0), nbCdf(500, 500.0, 500.0), 1e-15);
}

TEST(CountDistribution, quantileIsTheSmallestCountReachingTheProbability)
{
    struct Row
    {
        double mean;
        double variance;
        double p;
    };
    const Row rows[] = {
        {2.0, 2.0, 0.5}, {2.0, 2.0, 0.99}, {5.0, 12.0, 0.9}, {0.7, 3.5, 0.95}, {150.0, 900.0, 0.5}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.mean << " " << row.variance << " " << row.p);
        const std::int64_t k = nbQuantile(row.mean, row.variance, row.p);
        EXPECT_GE(nbCdf(k, row.mean, row.variance), row.p - 1e-12);
        // One count less must fall short, or k would not be the smallest. Both checks use the same
        // 1e-12 slack, so a cumulative value that misses p by rounding alone still counts as
        // reaching it. If k is 0, the count before it is -1, whose cumulative value is 0.
        EXPECT_LT(nbCdf(k - 1, row.mean, row.variance), row.p - 1e-12);
    }
    EXPECT_EQ(nbQuantile(0.0, 0.0, 0.9), 0);
    // Cornish–Fisher: the skew lifts the plain normal answer of 531 to 532.
    EXPECT_EQ(nbQuantile(500.0, 600.0, 0.9), 532);
}

TEST(CountDistribution, degenerateQuantilesStayFinite)
{
    EXPECT_EQ(nbQuantile(notANumber, 1.0, 0.9), 0);
    EXPECT_GE(nbQuantile(infinity, infinity, 0.9), 0);
    EXPECT_GT(nbQuantile(1e300, 1e300, 0.9), 0);
    // With an unusable variance the 0.9 quantile must still not drop below the mean.
    EXPECT_GE(nbQuantile(500.0, notANumber, 0.9), 500);
}

TEST(NormalDistribution, matchesPythonsNormalDist)
{
    for (const NormalQuantileReference &row : normalQuantileReferences) {
        SCOPED_TRACE(row.p);
        EXPECT_NEAR(normalQuantile(row.p), row.z, 1e-8);
    }
    for (const NormalCdfReference &row : normalCdfReferences) {
        SCOPED_TRACE(row.x);
        EXPECT_NEAR(normalCdf(row.x), row.p, 1.5e-7);
    }
}

TEST(NormalDistribution, clampsTheQuantileOutsideTheOpenInterval)
{
    EXPECT_EQ(normalQuantile(0.0), -8.0);
    EXPECT_EQ(normalQuantile(-0.5), -8.0);
    EXPECT_EQ(normalQuantile(1.0), 8.0);
    // NaN fails every ordered comparison, so it needs a defined side; it joins the lower clamp.
    EXPECT_EQ(normalQuantile(notANumber), -8.0);
    EXPECT_EQ(normalCdf(infinity), 1.0);
    EXPECT_EQ(normalCdf(-infinity), 0.0);
}

TEST(DemandDistribution, countsWholeTicketsBelowAQuantity)
{
    struct Row
    {
        const char *name;
        SiDemandDistribution distribution;
        double quantity;
        double expected;
    };
    // The three figures are mean units, variance of units and units per ticket. For {2, 1, 0.5}
    // the tickets have mean 2 / 0.5 = 4 and variance 1 / 0.25 = 4. Below is strict: six such
    // tickets make exactly 3 units, so five is the most that counts. A quantity of 2.5 at one unit
    // a ticket admits two tickets, the same as 3.
    const Row rows[] = {
        {"three units at one a ticket: at most two tickets", {2.0, 2.0, 1.0}, 3.0, 0.6766764161830636},
        {"three units at half a unit a ticket: at most five", {2.0, 1.0, 0.5}, 3.0, 0.785130387030405},
        {"a fraction rounds up to the next ticket", {2.0, 2.0, 1.0}, 2.5, 0.6766764161830636},
        {"nothing is below zero", {2.0, 2.0, 1.0}, 0.0, 0.0},
        {"nor below a quantity that is not a number", {2.0, 2.0, 1.0}, notANumber, 0.0},
        {"no demand is below any positive quantity", {0.0, 0.0, 1.0}, 0.5, 1.0},
        {"everything is below an endless quantity", {2.0, 2.0, 1.0}, infinity, 1.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(row.distribution.probBelow(row.quantity), row.expected, 1e-12);
        // The complement is compared for finite positive quantities alone; the other rows fix
        // nothing about probAtLeast.
        if (row.quantity > 0.0 && std::isfinite(row.quantity)) {
            EXPECT_NEAR(row.distribution.probAtLeast(row.quantity), 1.0 - row.expected, 1e-12);
        }
    }
}

TEST(DemandDistribution, expectsTheUnsoldPartOfTheStock)
{
    struct Row
    {
        const char *name;
        SiDemandDistribution distribution;
        double stock;
        double expected;
    };
    // The leftover is the mean of stock minus demand, floored at zero for each count. The first
    // row is 3 × 0.1353 + 2 × 0.2707 + 1 × 0.2707 = 1.218.
    const Row rows[] = {{"Poisson of 2, three units", {2.0, 2.0, 1.0}, 3.0, 1.2180175491295144},
                        {"half a unit a ticket", {2.0, 1.0, 0.5}, 3.0, 1.0977172907314683},
                        {"no demand leaves everything", {0.0, 0.0, 1.0}, 4.0, 4.0},
                        {"no stock leaves nothing", {2.0, 2.0, 1.0}, 0.0, 0.0},
                        {"a stock that is not a number leaves nothing", {2.0, 2.0, 1.0}, notANumber, 0.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(row.distribution.expectedLeftover(row.stock), row.expected, 1e-12);
    }
}

TEST(DemandDistribution, quantileCountsInTicketsOfItsSize)
{
    const SiDemandDistribution distribution{2.0, 1.0, 0.5};
    // The same conversion to tickets as above, 4 and 4, then the count is scaled back by 0.5 units
    // a ticket.
    EXPECT_DOUBLE_EQ(distribution.quantile(0.9), 0.5 * static_cast<double>(nbQuantile(4.0, 4.0, 0.9)));
}

TEST(DemandDistribution, degenerateFiguresGiveBoundedAnswers)
{
    struct Row
    {
        const char *name;
        SiDemandDistribution distribution;
    };
    const Row rows[] = {{"no units per ticket", {2.0, 2.0, 0.0}},
                        {"a mean that is not a number", {notANumber, 2.0, 1.0}},
                        {"an endless mean", {infinity, infinity, 1.0}},
                        {"an endless variance", {500.0, infinity, 1.0}},
                        {"an endless variance of few tickets", {3.0, infinity, 1.0}},
                        {"a negative variance", {3.0, -4.0, 1.0}},
                        {"a huge mean", {1e300, 1e300, 1.0}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // 1e18 lies far past the 100000 counts nbIterate visits but still fits a 64-bit count, so
        // neither a walk to it nor a conversion may spoil the answer.
        for (const double quantity : {0.5, 3.0, 1e18}) {
            const double below = row.distribution.probBelow(quantity);
            EXPECT_TRUE(below >= 0.0 && below <= 1.0) << below;
            const double leftover = row.distribution.expectedLeftover(quantity);
            EXPECT_TRUE(leftover >= 0.0 && std::isfinite(leftover)) << leftover;
        }
        const double quantile = row.distribution.quantile(0.9);
        EXPECT_TRUE(std::isfinite(quantile) && quantile >= 0.0) << quantile;
    }
}
