/*
 * Checks the search for odd cash behaviour from the bottom up: the isolation forest and its random
 * source, the robust statistics, then detectCashAnomaly, which holds one window against a history.
 * ordinaryHistory supplies that history by plain arithmetic, so its medians can be worked out by
 * hand.
 */
#include "intelligence/cash_anomaly.h"

#include "intelligence/isolation_forest.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// `count` ordinary windows of 100 sales: 0 to 4 voids, 4 closes, at most one of them short.
std::vector<CashWindow> ordinaryHistory(int count)
{
    std::vector<CashWindow> history;
    for (int i = 0; i < count; ++i) {
        history.push_back(CashWindow{100, i % 5, 4, i % 2, (i % 2) * 300});
    }
    return history;
}

const CashWindow manyVoids{100, 30, 4, 0, 0};
const CashWindow shortEveryClose{100, 0, 4, 4, 40000};

} // namespace

TEST(IsolationForest, sizesItsSampleAndHeightByThePoints)
{
    struct Row
    {
        std::size_t points;
        std::size_t sample;
        int height;
    };
    // The sample is capped at 64 points. The height is log2 of the sample rounded up, and at least
    // 1: 10 points give 3.32, so 4, and 200 points give log2(64) = 6.
    const Row rows[] = {{1, 1, 1}, {2, 2, 1}, {10, 10, 4}, {64, 64, 6}, {200, 64, 6}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.points);
        std::vector<std::vector<double>> points;
        for (std::size_t i = 0; i < row.points; ++i) {
            points.push_back({static_cast<double>(i)});
        }
        const IsolationForest forest = IsolationForest::fit(points);
        EXPECT_EQ(forest.sampleSize(), row.sample);
        EXPECT_EQ(forest.heightLimit(), row.height);
    }
}

TEST(IsolationForest, adjustsPathsByTheExpectedSearchLength)
{
    EXPECT_EQ(IsolationForest::averagePath(0), 1.0);
    EXPECT_EQ(IsolationForest::averagePath(1), 1.0);
    EXPECT_EQ(IsolationForest::averagePath(2), 1.0);
    EXPECT_DOUBLE_EQ(IsolationForest::averagePath(3), 2.0 * (std::log(2.0) + 0.5772156649) - 4.0 / 3.0);
}

TEST(IsolationForest, scoresTheOddPointHighestAndTheSameOnEveryFit)
{
    std::vector<std::vector<double>> points;
    for (int i = 0; i < 40; ++i) {
        // The cluster spans 0 to 0.06 by 0.50 to 0.52, with repeats, so the point added below lies
        // far outside it on both axes.
        points.push_back({0.01 * (i % 7), 0.5 + 0.01 * (i % 3)});
    }
    std::vector<std::vector<double>> withOddOne = points;
    withOddOne.push_back({0.9, 3.0});
    const IsolationForest forest = IsolationForest::fit(withOddOne);
    const double odd = forest.score({0.9, 3.0});
    for (const std::vector<double> &point : points) {
        EXPECT_LT(forest.score(point), odd);
    }
    EXPECT_GT(odd, 0.0);
    EXPECT_LE(odd, 1.0);
    // Two separate fits must agree exactly, which a forest seeded differently on each run could
    // not promise.
    EXPECT_EQ(IsolationForest::fit(withOddOne).score({0.03, 0.51}), forest.score({0.03, 0.51}));
    // One point: every tree is a single leaf, so everything scores 2^(−1).
    EXPECT_EQ(IsolationForest::fit({{4.0, 2.0}}).score({100.0, -1.0}), 0.5);
}

TEST(SplitMix64, repeatsTheReferenceSequence)
{
    // The published first outputs for seed 0.
    SplitMix64 random(0);
    EXPECT_EQ(random.next(), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(random.next(), 0x6e789e6aa1b965f4ULL);
    EXPECT_EQ(random.next(), 0x06c45d188009454fULL);
}

TEST(CashAnomaly, takesTheUpperMiddleAndARobustExcess)
{
    EXPECT_EQ(upperMedian({}), 0.0);
    // The pick is index n / 2 of the sorted values: index 1 of three, index 2 of four.
    EXPECT_EQ(upperMedian({3, 1, 2}), 2.0);
    EXPECT_EQ(upperMedian({4, 1, 3, 2}), 3.0);
    // The median is 3 and the distances from it, 2 1 0 1 2, have median 1, so the excess is (5 -
    // 3) / 1.
    EXPECT_DOUBLE_EQ(robustExcess(5, {1, 2, 3, 4, 5}), 2.0);
    // No spread: the divisor falls back to half the distance to the maximum plus a millionth.
    EXPECT_DOUBLE_EQ(robustExcess(0.2, {0.1, 0.1, 0.1}), 0.1 / 0.000001);
    EXPECT_LT(robustExcess(0.05, {0.1, 0.1, 0.1}), 0.0);
    // The median is 1 and the spread 0, so the divisor is (5 - 1) / 2 + 0.000001.
    EXPECT_DOUBLE_EQ(robustExcess(3, {1, 1, 1, 5}), 2.0 / 2.000001);
}

TEST(CashAnomaly, findsNothingOnThinEvidenceOrNormalBehaviour)
{
    struct Row
    {
        const char *name;
        int history;
        CashWindow window;
    };
    // Eighteen windows can at best give 1 / 19, about 0.053, while 19 windows reach 0.05. The next
    // two rows are extreme in rate or amount, yet rest on too few events.
    const Row rows[] = {
        {"18 history windows", 18, manyVoids},
        {"2 voids are never suspect", 19, CashWindow{4, 2, 0, 0, 0}},
        {"1 short close is never suspect", 19, CashWindow{100, 0, 1, 1, 90000}},
        {"an ordinary window", 40, CashWindow{100, 3, 4, 1, 300}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(detectCashAnomaly(ordinaryHistory(row.history), row.window).has_value());
    }
}

TEST(CashAnomaly, reportsTheSmallerPValueAndTheTypicalVoidRate)
{
    struct Row
    {
        const char *name;
        int history;
        CashWindow window;
        CashAnomalyKind kind;
        double pValue;
    };
    const CashWindow both{100, 30, 4, 4, 40000};
    // No past window is as odd as the tested one, so the p-value is 1 / (history + 1).
    const Row rows[] = {
        {"the floor is 1 / 20 with 19 windows", 19, manyVoids, CashAnomalyKind::voids, 1.0 / 20.0},
        {"1 / 26 with 25 windows", 25, manyVoids, CashAnomalyKind::voids, 1.0 / 26.0},
        {"short closes", 19, shortEveryClose, CashAnomalyKind::shortages, 1.0 / 20.0},
        {"a tie reads as voids", 19, both, CashAnomalyKind::voids, 1.0 / 20.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<CashAnomaly> anomaly =
            detectCashAnomaly(ordinaryHistory(row.history), row.window);
        ASSERT_TRUE(anomaly.has_value());
        EXPECT_EQ(anomaly->kind, row.kind);
        EXPECT_EQ(anomaly->pValue, row.pValue);
        // Void counts cycle through 0 to 4 in 100 sales, so the middle is 2 / 100 with 19 windows
        // as with 25.
        EXPECT_EQ(anomaly->typicalVoidRate, 0.02);
    }
}
