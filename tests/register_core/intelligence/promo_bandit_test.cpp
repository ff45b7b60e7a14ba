/*
 * Checks a bandit that picks a discount percentage for a category from counts of earlier successes
 * and failures. Outcomes are recorded per category and percentage as a pair of beta-distribution
 * parameters, which can be written to JSON and read back, and choices draw on a seeded generator.
 * Because the generator is deterministic, the tests can pin whole runs of draws and choices
 * instead of averages.
 */
#include "intelligence/promo_bandit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

using BanditTestJson = nlohmann::ordered_json;

// Gives the uniform prior (1, 1) for an arm the state does not list, so by this result alone an
// absent arm looks like one without outcomes.
std::pair<double, double> armOf(const PromoBandit &bandit, const std::string &key, int percentage)
{
    for (const PromoBandit::Category &category : bandit.state()) {
        if (category.key != key) {
            continue;
        }
        for (const PromoBandit::Arm &arm : category.arms) {
            if (arm.percentage == percentage) {
                return {arm.alpha, arm.beta};
            }
        }
    }
    return {1.0, 1.0};
}

// The generator's published step, written out again on 64-bit integers with explicit wrapping.
std::vector<double> mulberryByHand(std::uint64_t state, int count)
{
    // Masking with this after each sum and product keeps the low 32 bits, which is what unsigned
    // 32-bit arithmetic would leave. Two factors below 2^32 have a product below 2^64, so nothing
    // is lost before the mask.
    constexpr std::uint64_t wrap = 0xFFFFFFFFu;
    std::vector<double> draws;
    for (int i = 0; i < count; ++i) {
        state = (state + 1831565813u) & wrap;
        std::uint64_t t = state;
        t = ((t ^ (t >> 15)) * (t | 1u)) & wrap;
        t = (t ^ ((t + (((t ^ (t >> 7)) * (t | 61u)) & wrap)) & wrap)) & wrap;
        // The value is below 2^32, so dividing by 2^32 gives a draw from 0 up to but not including
        // 1.
        draws.push_back(static_cast<double>(t ^ (t >> 14)) / 4294967296.0);
    }
    return draws;
}

} // namespace

TEST(Mulberry32, drawsThePublishedSequence)
{
    Mulberry32 generator(PromoBandit::seed);
    // The seed is written as a number here, so changing the bandit's constant makes the comparison
    // fail.
    const std::vector<double> expected = mulberryByHand(20261028u, 1000);
    EXPECT_EQ(expected.front(), 0.06476233364082873);
    for (const double draw : expected) {
        // Exact equality holds because a whole number below 2^32 divided by a power of two has no
        // rounding in a double.
        EXPECT_EQ(generator.next(), draw);
    }
}

TEST(PromoBandit, countsSuccessesAndFailuresOnAUniformPrior)
{
    struct Row
    {
        const char *name;
        std::vector<bool> outcomes;
        std::pair<double, double> arm;
    };
    // Each success adds 1 to alpha and each failure 1 to beta, starting from 1 and 1. Three
    // successes and two failures give (4, 3) in whatever order they come.
    const Row rows[] = {{"one success", {true}, {2.0, 1.0}},
                        {"one failure", {false}, {1.0, 2.0}},
                        {"three and two, mixed", {true, false, true, false, true}, {4.0, 3.0}},
                        {"three and two, failures first", {false, false, true, true, true}, {4.0, 3.0}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PromoBandit bandit;
        for (const bool success : row.outcomes) {
            bandit.record("lacteos", 20, success);
        }
        EXPECT_EQ(armOf(bandit, "lacteos", 20), row.arm);
        EXPECT_TRUE(bandit.knows("lacteos"));
        EXPECT_FALSE(bandit.knows("pan"));
    }
}

TEST(PromoBandit, writesAndReadsItsStateInInsertionOrder)
{
    PromoBandit bandit;
    // 15 is recorded before 10, and botanas before abarrotes, so sorting either level would change
    // the text expected below. The two failures at 15 make its pair 1 and 1 + 2 = 3.
    bandit.record("botanas", 15, false);
    bandit.record("botanas", 10, true);
    bandit.record("botanas", 15, false);
    bandit.record("abarrotes", 40, true);

    const BanditTestJson json = bandit.toJson();

    EXPECT_EQ(json.dump(), R"({"botanas":{"15":[1.0,3.0],"10":[2.0,1.0]},"abarrotes":{"40":[2.0,1.0]}})");
    EXPECT_EQ(PromoBandit::fromJson(json).toJson(), json);
    EXPECT_EQ(PromoBandit().toJson().dump(), "{}");
}

TEST(PromoBandit, readsWholeNumbersAsFractionsAndNullAsEmpty)
{
    // The whole numbers 4 and 2 become alpha and beta; the third number is passed over, not
    // refused.
    const PromoBandit bandit = PromoBandit::fromJson(BanditTestJson::parse(R"({"pan": {"20": [4, 2, 9]}})"));
    EXPECT_EQ(armOf(bandit, "pan", 20), std::make_pair(4.0, 2.0));
    EXPECT_TRUE(PromoBandit::fromJson(BanditTestJson()).state().empty());
    // A category without arms does not count as known, although its key was in the JSON.
    EXPECT_FALSE(PromoBandit::fromJson(BanditTestJson::parse(R"({"pan": {}})")).knows("pan"));
}

TEST(PromoBandit, refusesAnyOtherShape)
{
    // A percentage key has to be a number to its last character, and an arm needs two numbers. The
    // wrong shape is refused at each depth: the arm's values, the arm, the category and the whole
    // state.
    const char *rows[] = {R"({"pan": {"x": [1, 1]}})", R"({"pan": {"20x": [1, 1]}})",
                          R"({"pan": {"": [1, 1]}})",  R"({"pan": [1, 1]})",
                          R"({"pan": {"20": [1]}})",   R"({"pan": {"20": [1, "2"]}})",
                          R"({"pan": {"20": 3}})",     R"([1, 2])"};
    for (const char *row : rows) {
        SCOPED_TRACE(row);
        EXPECT_THROW(PromoBandit::fromJson(BanditTestJson::parse(row)), std::invalid_argument);
    }
}

TEST(PromoBandit, choosesTheSameRunOfPercentagesInEveryBandit)
{
    // Worked out separately from the generator, Marsaglia and Tsang's method and the weighing.
    struct Row
    {
        const char *name;
        const char *state;
        int largest;
        int smallest;
        std::vector<int> choices;
    };
    // In the proven case 20 % has a mean of 9 / (9 + 1) = 0.9 against 1 / (1 + 6), about 0.14, for
    // 10 %, and wins all eight times. When no arm fits the bounds the answer is 10, even though 10
    // lies below the smallest allowed.
    const Row rows[] = {
        {"a fresh bandit", "{}", 40, 10, {30, 20, 15, 20, 15, 15, 10, 15}},
        {"a proven 20 %", R"({"pan": {"20": [9, 1], "10": [1, 6]}})", 40, 10, std::vector<int>(8, 20)},
        {"between 15 and 20", "{}", 20, 15, {20, 20, 20, 20, 15, 20, 15, 15}},
        {"no arm between 25 and 28", "{}", 28, 25, std::vector<int>(8, 10)}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The two bandits take turns, so the runs match only if each has a generator of its own;
        // one shared between them would give each just every other draw.
        PromoBandit first = PromoBandit::fromJson(BanditTestJson::parse(row.state));
        PromoBandit second = PromoBandit::fromJson(BanditTestJson::parse(row.state));
        for (const int expected : row.choices) {
            EXPECT_EQ(first.choose("pan", row.largest, row.smallest), expected);
            EXPECT_EQ(second.choose("pan", row.largest, row.smallest), expected);
        }
    }
}
