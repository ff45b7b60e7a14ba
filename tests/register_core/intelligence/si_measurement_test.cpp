/*
 * Checks how the effect of a past reorder or markdown is measured in money, and how a comparable
 * product is picked as a witness. measureReorder and measureMarkdown return a raw value and a
 * shrunk one, whose figures follow the formula tested directly through shrinkEffect. With too few
 * units the result is inconclusive and has no shrunk value. pickWitness is separate: it filters
 * candidates by volume and then ranks the rest.
 */
#include "intelligence/si_measurement.h"

#include <gtest/gtest.h>

namespace {

struct Expected
{
    bool conclusive = false;
    std::int64_t value = 0;
    // Empty for an inconclusive result. That differs from 0, which is a conclusive finding of no
    // effect.
    std::optional<std::int64_t> shrunk;
    double baseline = 0.0;
    double actual = 0.0;
};

void expectMeasured(const SiMeasured &measured, const Expected &expected)
{
    EXPECT_EQ(measured.conclusive, expected.conclusive);
    EXPECT_EQ(measured.value, expected.value);
    EXPECT_EQ(measured.shrunk, expected.shrunk);
    EXPECT_DOUBLE_EQ(measured.baseline, expected.baseline);
    EXPECT_DOUBLE_EQ(measured.actual, expected.actual);
}

// The units credited are min(expected, actual) less what the shelf could have covered, and never
// more than received. In the first row min(20, 30) − 5 = 15, times 500 is 7500. The baseline is
// the stock capped at the expected sales, 5 there and 20 for a stock of 40; in an inconclusive row
// it is the expected sales.
TEST(MeasureReorder, countsOnlyTheSalesTheOrderMadePossible)
{
    struct Row
    {
        const char *name;
        double expected, received, actual, stockBefore;
        Expected result;
    };
    // Cost 1000, price 1500: 500 of margin a unit.
    const Row rows[] = {
        {"beyond a stock of 5", 20, 24, 30, 5, {true, 7500, 6136, 5, 30}},
        {"negative stock counts as none", 20, 24, 30, -3, {true, 10000, 8889, 0, 30}},
        {"the shelf covered it all", 20, 24, 30, 40, {true, 0, 0, 20, 30}},
        {"never more than received", 20, 4, 30, 0, {true, 2000, 485, 0, 30}},
        {"sales below the expected", 20, 24, 12, 5, {true, 3500, 2117, 5, 12}},
        {"nothing received", 20, 0, 30, 5, {false, 0, std::nullopt, 20, 30}},
        {"too few units", 3, 24, 1.9, 0, {false, 0, std::nullopt, 3, 1.9}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        expectMeasured(measureReorder(1000, 1500, row.expected, row.received, row.actual, row.stockBefore),
                       row.result);
    }
}

// Goods that keep could have been sold later, so their cost counts: 30000 − 20 × 1200 = 6000
// against 10 × 800 = 8000 expected, a loss of 2000. Perishables would have been lost, so takings
// are set against the full price: 30000 − 10 × 2000 = 10000.
TEST(MeasureMarkdown, weighsCostOnlyForGoodsThatKeep)
{
    struct Row
    {
        const char *name;
        bool perishable;
        double expected, actual;
        Expected result;
    };
    // Price 2000, cost 1200, 30000 taken in after the markdown.
    const Row rows[] = {
        {"keeps: margin against margin expected", false, 10, 20, {true, -2000, -345, 10, 20}},
        {"perishable: the whole price counts", true, 10, 20, {true, 10000, 4545, 10, 20}},
        {"exactly five units", false, 2, 3, {true, 24800, 24672, 2, 3}},
        {"under five units", false, 1.5, 1, {false, 0, std::nullopt, 1.5, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        expectMeasured(measureMarkdown(2000, 1200, row.perishable, 30000, row.expected, row.actual),
                       row.result);
    }
}

// The value is multiplied by value² / (value² + noise²), where noise² is margin² × (expected +
// actual). With 1000, 100 and 50 + 50 units the noise is also 1000, so half remains.
TEST(ShrinkEffect, pullsNoisyEffectsTowardsZero)
{
    struct Row
    {
        const char *name;
        std::int64_t value, margin;
        double expected, actual;
        std::int64_t shrunk;
    };
    // Zero value with zero noise would be 0 / 0 and must give 0. The square of 4'000'000'000'000
    // doesn't fit in 64 bits, so squaring it as an integer would break the last row.
    const Row rows[] = {
        {"no effect", 0, 500, 20, 30, 0},
        {"no margin, no noise", 1234, 0, 20, 30, 1234},
        {"no margin, a loss", -77, 0, 20, 30, -77},
        {"nothing at all", 0, 0, 0, 0, 0},
        {"halves away from zero", 1, 1, 0, 1, 1},
        {"as large as its noise", 1000, 100, 50, 50, 500},
        {"a huge effect does not overflow", 4'000'000'000'000, 100, 10, 10, 4'000'000'000'000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shrinkEffect(row.value, row.margin, row.expected, row.actual), row.shrunk);
    }
}

// The volume must lie between half and twice the target, both included, and never under 5. For a
// target of 10 that is 5 to 20. A target of 0 lifts the upper limit but keeps the floor.
TEST(PickWitness, keepsCandidatesOfSimilarVolume)
{
    const std::vector<SiWitnessCandidate> candidates{
        {"a", 5, 1, false}, {"b", 20, 1, false}, {"c", 4.9, 1, false}, {"d", 21, 1, false}};
    struct Row
    {
        const char *name;
        std::vector<SiWitnessCandidate> only;
        double target;
        std::optional<std::string> chosen;
    };
    const Row rows[] = {
        {"half the target", {candidates[0]}, 10, "a"},
        {"twice the target", {candidates[1]}, 10, "b"},
        {"below the floor", {candidates[2]}, 10, std::nullopt},
        {"over twice the target", {candidates[3]}, 10, std::nullopt},
        {"no target: any volume from 5", {candidates[3]}, 0, "d"},
        {"no target: still the floor", {candidates[2]}, 0, std::nullopt},
        {"nothing to choose", {}, 10, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SiWitnessCandidate> witness = pickWitness(row.only, row.target);
        EXPECT_EQ(witness ? std::optional(witness->productId) : std::nullopt, row.chosen);
    }
}

// Category outranks distance: 19 in the same category beats an exact 10 outside it. At 8 and 12
// the distance to 10 is equal, and "m" wins although "n" is listed first, so input order plays no
// part.
TEST(PickWitness, prefersTheSameCategoryThenTheNearestVolumeThenTheSmallerId)
{
    struct Row
    {
        const char *name;
        std::vector<SiWitnessCandidate> candidates;
        std::string chosen;
    };
    const Row rows[] = {
        {"same category beats a closer volume", {{"x", 10, 3, false}, {"y", 19, 2, true}}, "y"},
        {"nearest volume", {{"x", 6, 3, true}, {"y", 12, 2, true}}, "y"},
        {"equal distance: smaller id", {{"n", 8, 3, true}, {"m", 12, 2, true}}, "m"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SiWitnessCandidate> witness = pickWitness(row.candidates, 10);
        ASSERT_TRUE(witness);
        EXPECT_EQ(witness->productId, row.chosen);
    }
    // The chosen candidate must come back whole, with its later units unchanged and not merely its
    // id.
    const std::optional<SiWitnessCandidate> carried = pickWitness({{"z", 9.5, 7.25, true}}, 10);
    ASSERT_TRUE(carried);
    EXPECT_DOUBLE_EQ(carried->unitsAfter, 7.25);
    EXPECT_TRUE(carried->sameCategory);
}

} // namespace
