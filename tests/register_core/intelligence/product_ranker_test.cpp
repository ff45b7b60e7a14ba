/*
 * Checks how candidates are ordered by what a demand model has learned: the hour of the sales,
 * what else is in the cart and whether the candidate is in it already. The fixture's sales go into
 * one model, and a new ranker reads that model for each ranking, so a test first sells and then
 * ranks.
 */
#include "intelligence/product_ranker.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_sale.h"
#include "register_core/intelligence/si_test_time.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const SiInstant rankerStart = utcAt(2024, 3, 1);

class ProductRankerTest : public ::testing::Test
{
protected:
    void sell(SiInstant at, const std::vector<std::string> &ids)
    {
        SiSale sale{at, {}, {}, std::nullopt};
        for (const std::string &id : ids) {
            sale.lines.push_back({id, 1.0, 1000});
        }
        model.learn(sale);
    }

    // Keeps just the ids, best first, for tests that care about the order and not about the
    // scores.
    std::vector<std::string> order(const std::vector<std::string> &candidates,
                                   const std::vector<std::string> &cart, SiInstant now) const
    {
        std::vector<std::string> ids;
        for (const RankedProduct &ranked : ProductRanker(model, zone).rank(candidates, cart, now)) {
            ids.push_back(ranked.productId);
        }
        return ids;
    }

    // Declared before the model, because members are built in the order of their declaration and
    // the model's initializer uses the zone.
    const FixedOffsetZone zone{-6h};
    DemandModel model{rankerStart, zone};
};

} // namespace

TEST_F(ProductRankerTest, withoutHistoryKeepsTheGivenOrderWithScoresOfZero)
{
    const std::vector<RankedProduct> ranked =
        ProductRanker(model, zone).rank({"c", "a", "b"}, {"a"}, rankerStart + 10h);
    ASSERT_EQ(ranked.size(), 3U);
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        EXPECT_EQ(ranked[i].position, i);
        EXPECT_EQ(ranked[i].score, 0.0);
    }
    EXPECT_EQ(ranked[0].productId, "c");
}

TEST_F(ProductRankerTest, putsWhatSellsAtThisHourFirst)
{
    // Bread sells in the morning, beer in the evening, as often each.
    for (int day = 0; day < 10; ++day) {
        // Six hours west of UTC, 14 hours after the start is 08:00 and 26 hours after it is 20:00
        // of that same local day. Both products thus sell on the same days and only the hour tells
        // them apart.
        sell(rankerStart + std::chrono::days{day} + 14h, {"bread"});
        sell(rankerStart + std::chrono::days{day} + 26h, {"beer"});
    }
    const SiInstant morning = rankerStart + std::chrono::days{11} + 14h;
    const SiInstant evening = rankerStart + std::chrono::days{11} + 26h;
    EXPECT_EQ(order({"beer", "bread", "unknown"}, {}, morning),
              (std::vector<std::string>{"bread", "beer", "unknown"}));
    EXPECT_EQ(order({"bread", "beer", "unknown"}, {}, evening),
              (std::vector<std::string>{"beer", "bread", "unknown"}));

    // With history the scores are shares of one whole, unlike the zeros of a model that learned
    // nothing.
    double total = 0.0;
    for (const RankedProduct &ranked :
         ProductRanker(model, zone).rank({"bread", "beer", "unknown"}, {}, morning)) {
        total += ranked.score;
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
}

TEST_F(ProductRankerTest, favoursWhatGoesWithTheCartAndPushesBackWhatIsInIt)
{
    // Coffee and milk sell together; sugar sells alone, more often.
    for (int i = 0; i < 6; ++i) {
        sell(rankerStart + std::chrono::hours{i}, {"coffee", "milk"});
    }
    for (int i = 0; i < 9; ++i) {
        sell(rankerStart + std::chrono::hours{i}, {"sugar"});
    }
    // The fillers thin out the pair. Counting sales equally, coffee and milk are in 6 of 55, a
    // lift of 55 / 6 or about 9.2; without the fillers it would be 15 / 6 = 2.5, too low to reach
    // the cap of 4.
    for (int i = 0; i < 40; ++i) {
        sell(rankerStart + std::chrono::hours{i}, {"filler" + std::to_string(i)});
    }
    const SiInstant now = rankerStart + 20h;
    EXPECT_EQ(order({"milk", "sugar"}, {}, now).front(), "sugar");
    EXPECT_EQ(order({"sugar", "milk"}, {"coffee"}, now).front(), "milk");

    const auto scoreOf = [&](const std::string &id, const std::vector<std::string> &cart) {
        for (const RankedProduct &ranked : ProductRanker(model, zone).rank({"milk", "sugar"}, cart, now)) {
            if (ranked.productId == id) {
                return ranked.score;
            }
        }
        return -1.0;
    };
    // A cart with a product that never sold gives the baseline: it is not empty, but it has no
    // sales in common with either candidate.
    const double alone = scoreOf("sugar", {"unsold"});
    const double inCart = scoreOf("sugar", {"sugar"});
    // Two scores that sum to 1 are s = a / (a + b), so s / (1 - s) gives back a / b. A sugar score
    // of 0.6 against 0.4 for milk is a ratio of 1.5; dividing two such ratios cancels milk and
    // leaves the change in sugar alone.
    const double rawAlone = alone / (1.0 - alone);
    const double rawInCart = inCart / (1.0 - inCart);
    // Relative to milk's unchanged score: sugar in the cart keeps 0.35 of its score.
    EXPECT_NEAR(rawInCart / rawAlone, 0.35, 1e-9);
    // The lift of coffee and milk, far above 4, counts as 4.
    ASSERT_GT(model.lift("coffee", "milk"), 4.0);
    const double withCoffee = scoreOf("milk", {"coffee"});
    const double without = scoreOf("milk", {"unsold"});
    EXPECT_NEAR((withCoffee / (1.0 - withCoffee)) / (without / (1.0 - without)), 4.0, 1e-9);
}
