/*
 * Exercises the demand model, which learns sales one at a time and answers questions about rates,
 * trends, price response and products bought together. Learning feeds two kinds of totals:
 * weighted ones, where a sale counts double for each 21 days it comes later, and plain sums per
 * UTC day and per local day. Rates rest on the first kind, daily series on the second. saleOf and
 * learnDaily build the input, and table rows that must not mix build a model of their own.
 */
#include "intelligence/demand_model.h"

#include "intelligence/si_sale.h"
#include "register_core/intelligence/si_test_time.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace std::chrono_literals;

const SiInstant modelStart = utcAt(2024, 3, 1);

SiSale saleOf(SiInstant at, std::vector<SiLine> lines)
{
    return SiSale{at, std::move(lines), {}, std::nullopt};
}

// One sale at noon UTC for each positive value, the last value falling on `today`.
void learnDaily(DemandModel &model, const std::string &productId, const std::vector<double> &units,
                SiInstant today)
{
    // Noon UTC is 06:00 in the fixture's zone, so the UTC day and the local day agree and a value
    // lands on the same date in both.
    const SiInstant noon = std::chrono::floor<std::chrono::days>(today) + 12h;
    for (std::size_t at = 0; at < units.size(); ++at) {
        // A zero writes no sale. Inside a series the gap reads back as 0, but leading zeros would
        // make the series start later, at the first sale.
        if (units[at] > 0.0) {
            // Of four values, the first goes 3 days back and the last 0.
            const auto daysBack = std::chrono::days{static_cast<int>(units.size() - 1 - at)};
            model.learn(saleOf(noon - daysBack, {{productId, units[at], 1000}}));
        }
    }
}

// A model in a shop six hours west of UTC, as the register in Mexico City stands in winter.
class DemandModelTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the zone must stand before the model that takes
    // it.
    const FixedOffsetZone zone{-6h};
    DemandModel model{modelStart, zone};
};

std::vector<double> repeated(std::size_t count, double units)
{
    return std::vector<double>(count, units);
}

std::vector<double> joined(std::vector<double> first, const std::vector<double> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

TEST_F(DemandModelTest, weighsSalesByHalfLivesFromItsStart)
{
    struct Row
    {
        const char *name;
        SiInstant at;
        double weight;
    };
    // The weight is 2^(days / 21), with the time cut to whole minutes. A later sale weighs more
    // instead of older totals being shrunk, and scaleAt is the factor that brings a total back to
    // present value: 42 days on, 1 / 4. Powers of two are exact in a double, so plain equality
    // works.
    const Row rows[] = {{"at the start", modelStart, 1.0},
                        {"21 days on", modelStart + std::chrono::days{21}, 2.0},
                        {"21 days before", modelStart - std::chrono::days{21}, 0.5},
                        {"59 seconds on, still the first minute", modelStart + 59s, 1.0},
                        {"42 days on", modelStart + std::chrono::days{42}, 4.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(model.weightAt(row.at), row.weight);
        EXPECT_EQ(model.scaleAt(row.at), 1.0 / row.weight);
    }
}

TEST_F(DemandModelTest, countsObservedDaysFromTheFirstSale)
{
    EXPECT_EQ(model.observedDays(modelStart), 0.0);
    model.learn(saleOf(modelStart, {{"p", 1.0, 100}}));
    struct Row
    {
        const char *name;
        SiInstant at;
        double days;
    };
    // Past days fade by the same half-life, and their sum is held to at least 1. After 21 days it
    // is (1 - 1/2) / (1 - 2^(-1/21)) = 0.5 / 0.032468 = 15.3997. Twenty hours would give about
    // 0.84, so the minimum applies.
    const Row rows[] = {{"half an hour", modelStart + 30min, 1.0},
                        {"twenty hours", modelStart + 20h, 1.0},
                        {"three weeks", modelStart + std::chrono::days{21}, 15.3997}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(model.observedDays(row.at), row.days, 5e-5);
    }
}

TEST_F(DemandModelTest, ratesUnitsPerObservedDayAtPresentWeight)
{
    model.learn(saleOf(modelStart, {{"p", 6.0, 600}}));
    const SiInstant now = modelStart + 20h;
    // Twenty hours are 1200 minutes and the half-life is 30240, so the 6 units have faded to about
    // 5.84. The observed days stand at their minimum of 1, so dividing by them changes nothing.
    EXPECT_DOUBLE_EQ(model.dailyRate("p", now), 6.0 * std::exp2(-1200.0 / 30240.0));
    EXPECT_EQ(model.dailyRate("never sold", now), 0.0);
}

TEST_F(DemandModelTest, keepsUtcAndLocalDaysApart)
{
    // 03:00 UTC on Tuesday the 2nd is 21:00 on Monday the 1st at the register.
    const SiInstant at = utcAt(2024, 1, 2, 3, 0);
    model.learn(saleOf(at, {{"p", 2.0, 3000}}));
    model.markStockout("q", at);

    const ProductDemand *demand = model.product("p");
    ASSERT_NE(demand, nullptr);
    // Day maps hold plain units, keyed by days since 1 January 1970: 19724 is 2 January 2024.
    EXPECT_EQ(demand->unitsByUtcDay, (DayMap{{19724, 2.0}}));
    EXPECT_EQ(demand->revenueByUtcDay, (DayMap{{19724, 3000.0}}));
    EXPECT_EQ(demand->unitsByLocalDay, (DayMap{{19723, 2.0}}));
    EXPECT_EQ(demand->revenueByLocalDay, (DayMap{{19723, 3000.0}}));
    EXPECT_EQ(demand->firstLocalDay, 19723);
    EXPECT_EQ(model.ticketsByLocalDay(), (DayMap{{19723, 1.0}}));
    // The sale lies before the model's start, so its weight is below 1. Hour and weekday totals
    // carry that weight, unlike the day maps, and follow the local clock: hour 21 and weekday 1,
    // with Sunday as 0.
    const double weight = model.weightAt(at);
    EXPECT_EQ(demand->hourUnits[21], 2.0 * weight);
    EXPECT_EQ(demand->weekdayUnits[1], 2.0 * weight);
    EXPECT_EQ(model.hourWeights()[21], weight);
    EXPECT_EQ(model.weekdayWeights()[1], weight);
    EXPECT_EQ(model.stockoutDays().at("q"), (std::set<std::int64_t>{19723}));
}

TEST_F(DemandModelTest, countsAProductOnTwoLinesAsOneTicket)
{
    // The two lines of p add up to 5 units and 500 in revenue, but tickets and pairs go by
    // distinct products. Counting by line would pair p with q twice.
    model.learn(saleOf(modelStart, {{"p", 2.0, 200}, {"q", 1.0, 50}, {"p", 3.0, 300}}));
    const ProductDemand *demand = model.product("p");
    ASSERT_NE(demand, nullptr);
    EXPECT_EQ(demand->tickets, 1.0);
    EXPECT_EQ(demand->units, 5.0);
    EXPECT_EQ(demand->revenue, 500.0);
    EXPECT_EQ(model.pairWeight("p", "q"), 1.0);
    ASSERT_EQ(model.products().size(), 2U);
    EXPECT_EQ(model.products()[0].id, "p");
    EXPECT_EQ(model.products()[1].id, "q");
}

TEST_F(DemandModelTest, countsASaleWithoutLearnableLinesAsATicketOnly)
{
    // A line is learned if its units are finite and above 0. A NaN added once would turn a running
    // total into NaN for good. The sale itself still counts as a ticket and sets the first sale.
    model.learn(saleOf(modelStart, {{"zero", 0.0, 100},
                                    {"return", -1.0, -100},
                                    {"broken", std::numeric_limits<double>::quiet_NaN(), 100},
                                    {"endless", std::numeric_limits<double>::infinity(), 100}}));
    EXPECT_EQ(model.totalWeight(), 1.0);
    EXPECT_EQ(model.ticketsByLocalDay().size(), 1U);
    EXPECT_TRUE(model.products().empty());
    EXPECT_EQ(model.pairWeight("zero", "return"), 0.0);
    EXPECT_EQ(model.firstSale(), modelStart);
}

TEST_F(DemandModelTest, ignoresASaleTooFarAwayToWeigh)
{
    // 36500 days are about 1738 half-lives, and 2^1738 is beyond the range of a double. An
    // infinite weight would ruin the totals whether added or taken away, so both calls must leave
    // the model as it was.
    model.learn(saleOf(modelStart + std::chrono::days{365 * 100}, {{"p", 1.0, 100}}));
    model.unlearn(saleOf(modelStart + std::chrono::days{365 * 100}, {{"p", 1.0, 100}}));
    EXPECT_EQ(model.totalWeight(), 0.0);
    EXPECT_TRUE(model.products().empty());
    EXPECT_FALSE(model.firstSale().has_value());
}

TEST_F(DemandModelTest, pairsTheProductsOfBasketsOfTwoToThirty)
{
    struct Row
    {
        const char *name;
        int products;
        double pairWeightSum;
    };
    // A basket of n products makes n × (n - 1) / 2 pairs, so 30 give 30 × 29 / 2 = 435. With 31
    // the pairs are skipped altogether, where they would have added 465.
    const Row rows[] = {
        {"one product", 1, 0.0}, {"two", 2, 1.0}, {"thirty", 30, 435.0}, {"thirty-one", 31, 0.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DemandModel basket{modelStart, zone};
        std::vector<SiLine> lines;
        // Written from the last id down, so that the pair keys must sort them.
        for (int product = row.products; product >= 1; --product) {
            // Adding 100 keeps the ids equally long, so their text order matches their number
            // order.
            lines.push_back({"p" + std::to_string(100 + product), 1.0, 100});
        }
        basket.learn(saleOf(modelStart, lines));
        double sum = 0.0;
        for (int first = 1; first <= row.products; ++first) {
            for (int second = first + 1; second <= row.products; ++second) {
                const std::string low = "p" + std::to_string(100 + first);
                const std::string high = "p" + std::to_string(100 + second);
                EXPECT_EQ(basket.pairWeight(low, high), basket.pairWeight(high, low));
                sum += basket.pairWeight(low, high);
            }
        }
        EXPECT_EQ(sum, row.pairWeightSum);
    }
}

TEST_F(DemandModelTest, keepsEveryPairWeightAsTheBasketsPileUp)
{
    // Eighty baskets of thirty products out of a hundred: thousands of pairs, met again and again.
    const auto idOf = [](int number) { return "p" + std::to_string(1000 + number); };
    std::vector<std::vector<double>> expected(100, std::vector<double>(100, 0.0));
    for (int basket = 0; basket < 80; ++basket) {
        std::vector<SiLine> lines;
        std::vector<int> numbers;
        for (int slot = 0; slot < 30; ++slot) {
            // Steps of 3 around 100 give 30 different numbers, since 3 and 100 share no factor. A
            // basket thus holds no product twice and stays at the limit of thirty.
            numbers.push_back((basket * 7 + slot * 3) % 100);
            lines.push_back({idOf(numbers.back()), 1.0, 100});
        }
        model.learn(saleOf(modelStart, lines));
        for (const int first : numbers) {
            for (const int second : numbers) {
                // One half of the table is enough, as pairs have no order. Sales at modelStart
                // weigh 1, so the expected weights are whole numbers that compare exactly.
                if (first < second) {
                    expected[static_cast<std::size_t>(first)][static_cast<std::size_t>(second)] += 1.0;
                }
            }
        }
    }
    for (int first = 0; first < 100; ++first) {
        for (int second = first + 1; second < 100; ++second) {
            ASSERT_EQ(model.pairWeight(idOf(first), idOf(second)),
                      expected[static_cast<std::size_t>(first)][static_cast<std::size_t>(second)])
                << idOf(first) << " " << idOf(second);
        }
    }
}

TEST_F(DemandModelTest, trimsEachDayWindowRelativeToTheSaleLearned)
{
    struct Row
    {
        const char *name;
        int laterDays;
        bool keepsUtcDay, keepsLocalDay;
    };
    // A day is kept up to 56 days back by UTC and 120 by local time, the limit day included. In
    // the last row the second sale is the older one, and neither its own day nor the newer one is
    // dropped.
    const Row rows[] = {{"56 days later", 56, true, true},
                        {"57 days later", 57, false, true},
                        {"120 days later", 120, false, true},
                        {"121 days later", 121, false, false},
                        {"an older sale arriving later trims nothing newer", -57, true, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DemandModel windows{modelStart, zone};
        // 18:00 UTC is noon at the register, so both day counts move together.
        const SiInstant first = utcAt(2024, 3, 10, 18);
        const SiInstant second = first + std::chrono::days{row.laterDays};
        windows.learn(saleOf(first, {{"p", 1.0, 100}}));
        windows.learn(saleOf(second, {{"p", 1.0, 100}}));
        const ProductDemand &demand = *windows.product("p");
        EXPECT_EQ(demand.unitsByUtcDay.contains(utcDayIndex(first)), row.keepsUtcDay);
        EXPECT_EQ(demand.revenueByUtcDay.contains(utcDayIndex(first)), row.keepsUtcDay);
        EXPECT_EQ(demand.unitsByLocalDay.contains(localDayIndex(first, zone)), row.keepsLocalDay);
        EXPECT_EQ(demand.revenueByLocalDay.contains(localDayIndex(first, zone)), row.keepsLocalDay);
        EXPECT_EQ(windows.ticketsByLocalDay().contains(localDayIndex(first, zone)), row.keepsLocalDay);
        EXPECT_TRUE(demand.unitsByUtcDay.contains(utcDayIndex(second)));
    }
}

TEST_F(DemandModelTest, unlearningASaleRestoresWhatItAdded)
{
    const SiInstant day = modelStart + std::chrono::days{3} + 15h;
    const SiSale kept = saleOf(day, {{"p", 2.0, 400}, {"q", 1.0, 150}});
    const SiSale voided = saleOf(day + 2h, {{"p", 1.5, 300}, {"r", 4.0, 800}, {"p", 0.5, 100}});
    const SiSale otherDay = saleOf(day - std::chrono::days{2}, {{"q", 3.0, 450}});
    // The yardstick learns the two kept sales in the same order, without the voided one.
    DemandModel expected{modelStart, zone};
    for (const SiSale *sale : {&kept, &otherDay}) {
        expected.learn(*sale);
        model.learn(*sale);
    }
    model.learn(voided);
    const double ticketsBefore = model.product("p")->tickets;
    const double pairBefore = model.pairWeight("p", "r");
    const auto hourWeightsBefore = model.hourWeights();

    model.unlearn(voided);

    // Adding and subtracting weighted values leaves rounding behind, so these compare within a
    // tolerance. The day maps below hold plain values, where 2 + 1.5 + 0.5 - 1.5 - 0.5 is exactly
    // 2.
    EXPECT_NEAR(model.totalWeight(), expected.totalWeight(), 1e-12);
    EXPECT_EQ(model.ticketsByLocalDay(), expected.ticketsByLocalDay());
    for (const ProductDemand &want : expected.products()) {
        SCOPED_TRACE(want.id);
        const ProductDemand &got = *model.product(want.id);
        EXPECT_NEAR(got.units, want.units, 1e-12);
        EXPECT_NEAR(got.revenue, want.revenue, 1e-9);
        for (std::size_t hour = 0; hour < 24; ++hour) {
            EXPECT_NEAR(got.hourUnits[hour], want.hourUnits[hour], 1e-12);
        }
        for (std::size_t weekday = 0; weekday < 7; ++weekday) {
            EXPECT_NEAR(got.weekdayUnits[weekday], want.weekdayUnits[weekday], 1e-12);
        }
        EXPECT_EQ(got.unitsByUtcDay, want.unitsByUtcDay);
        EXPECT_EQ(got.revenueByUtcDay, want.revenueByUtcDay);
        EXPECT_EQ(got.unitsByLocalDay, want.unitsByLocalDay);
        EXPECT_EQ(got.revenueByLocalDay, want.revenueByLocalDay);
    }
    EXPECT_EQ(model.product("r")->units, 0.0);
    // What a void cannot take back stays as it was.
    EXPECT_EQ(model.product("p")->tickets, ticketsBefore);
    EXPECT_EQ(model.pairWeight("p", "r"), pairBefore);
    EXPECT_EQ(model.hourWeights(), hourWeightsBefore);
    // The time of the last sale is not moved back either, though that sale is now void.
    EXPECT_EQ(model.lastSale(), voided.at);
}

TEST_F(DemandModelTest, unlearningNeverLeavesANegativeOrRaisedTotal)
{
    model.learn(saleOf(modelStart, {{"p", 1.0, 100}}));
    // Taking 5 units from 1 stops at 0. The negative line is skipped, because subtracting it would
    // raise the total, and the unknown product is not created.
    model.unlearn(saleOf(modelStart, {{"p", 5.0, 900}, {"p", -3.0, -300}, {"unknown", 2.0, 200}}));
    // Nothing was learned on this day, so the void must not open a new entry in the day maps.
    model.unlearn(saleOf(modelStart + std::chrono::days{9}, {{"p", 1.0, 100}}));

    EXPECT_EQ(model.totalWeight(), 0.0);
    const ProductDemand &demand = *model.product("p");
    EXPECT_EQ(demand.units, 0.0);
    EXPECT_EQ(demand.revenue, 0.0);
    EXPECT_EQ(demand.hourUnits[static_cast<std::size_t>(readLocal(modelStart, zone).hour)], 0.0);
    EXPECT_EQ(demand.unitsByUtcDay, (DayMap{{utcDayIndex(modelStart), 0.0}}));
    EXPECT_EQ(model.ticketsByLocalDay(), (DayMap{{localDayIndex(modelStart, zone), 0.0}}));
    EXPECT_EQ(model.product("unknown"), nullptr);
}

TEST_F(DemandModelTest, seriesRunsFromTheFirstSaleToToday)
{
    const SiInstant today = utcAt(2024, 3, 20, 18);
    EXPECT_TRUE(model.dailySeries("p", today).empty());
    EXPECT_EQ(model.dailyStdDev("p", today), 0.0);

    learnDaily(model, "p", {1.0, 0.0, 3.0, 0.0}, today);
    EXPECT_EQ(model.dailySeries("p", today), (std::vector<double>{1.0, 0.0, 3.0, 0.0}));
    // The mean is 1 and the squared distances are 0 + 1 + 4 + 1 = 6. Dividing by the 4 days, not
    // by 3, gives 1.5. Days without a sale count, today included.
    EXPECT_EQ(model.dailyStdDev("p", today), std::sqrt(1.5));

    learnDaily(model, "new", {5.0}, today);
    EXPECT_EQ(model.dailyStdDev("new", today), 0.0);

    // Seventy days are sold but the series reaches back 56, so the nines fall outside it.
    learnDaily(model, "old", joined(repeated(10, 9.0), repeated(60, 1.0)), today);
    EXPECT_EQ(model.dailySeries("old", today), repeated(56, 1.0));
}

TEST_F(DemandModelTest, trendComparesTheLastWeekWithTheRecentLevel)
{
    const SiInstant today = utcAt(2024, 5, 20, 18);
    struct Row
    {
        const char *name;
        std::vector<double> series;
        double trend;
    };
    // The mean of the last 7 days is divided by that of the last 28, half the change is applied
    // and the result is held between 0.6 and 1.6. Half again: (21 × 2 + 7 × 3) / 28 = 2.25 and 3 /
    // 2.25 = 1.333, so 1.167. The stop would give 0.5 and the surge about 2.04, so both meet a
    // limit.
    const Row rows[] = {
        {"twenty days are too few", joined(repeated(13, 1.0), repeated(7, 0.0)), 1.0},
        {"steady", repeated(28, 2.0), 1.0},
        {"sudden stop", joined(repeated(21, 1.0), repeated(7, 0.0)), 0.6},
        {"surge is capped", joined(repeated(21, 1.0), repeated(7, 10.0)), 1.6},
        {"half again", joined(repeated(21, 2.0), repeated(7, 3.0)), 1.0 + (3.0 / 2.25 - 1.0) * 0.5},
        {"only the last 28 days set the level", joined(repeated(12, 100.0), repeated(28, 1.0)), 1.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DemandModel trend{modelStart, zone};
        learnDaily(trend, "p", row.series, today);
        EXPECT_DOUBLE_EQ(trend.trendFactor("p", today), row.trend);
    }
}

TEST_F(DemandModelTest, trendOfAProductWhoseSalesWereAllVoidedIsNeutral)
{
    const SiInstant today = utcAt(2024, 5, 20, 18);
    const SiSale sale = saleOf(today - std::chrono::days{20}, {{"p", 2.0, 100}});
    model.learn(sale);
    // The void leaves the day in place with 0 units, so the series is 21 zeros and the recent
    // level is 0. A plain ratio would be 0 / 0 here.
    model.unlearn(sale);
    ASSERT_EQ(model.dailySeries("p", today).size(), 21U);
    EXPECT_EQ(model.trendFactor("p", today), 1.0);
}

TEST_F(DemandModelTest, ratesIntermittentDemandWithCroston)
{
    const SiInstant today = utcAt(2024, 5, 20, 18);
    struct Row
    {
        const char *name;
        std::vector<double> series;
        std::optional<double> rate;
    };
    const auto sparse = [] {
        std::vector<double> series = repeated(14, 0.0);
        series[0] = series[4] = series[9] = 3.0;
        return series;
    }();
    // The rate is 0.9 × size / gap. For the sparse series the gap starts at 14 / 3, moves a fifth
    // of the way to 4 and then to 5, ending at 4.62667, and 0.9 × 3 / 4.62667 = 0.583573. Sales on
    // 7 of 14 days still qualify, on 8 they do not.
    const Row rows[] = {
        {"three sales in two weeks", sparse, 0.583573},
        {"every other day is still intermittent",
         {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
         0.9 * (1.0 / 2.0)},
        {"more than half the days", {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1}, std::nullopt},
        {"thirteen days are too few", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DemandModel croston{modelStart, zone};
        learnDaily(croston, "p", row.series, today);
        const std::optional<double> rate = croston.intermittentRate("p", today);
        ASSERT_EQ(rate.has_value(), row.rate.has_value());
        if (rate) {
            EXPECT_NEAR(*rate, *row.rate, 5e-7);
        }
    }
    learnDaily(model, "p", sparse, today);
    EXPECT_EQ(model.trendFactor("p", today), 1.0);
}

TEST(DemandModelProfile, shrinksAProductShareTowardTheStoreShare)
{
    std::array<double, 24> storeHours{};
    storeHours[10] = 8.0;
    std::array<double, 24> productHours{};
    productHours[10] = 4.0;
    std::array<double, 24> wrapStore{};
    wrapStore[23] = 4.0;
    wrapStore[0] = 4.0;
    const std::array<double, 24> none{};
    const std::array<double, 7> evenWeek{1, 1, 1, 1, 1, 1, 1};
    const std::array<double, 7> sundayOnly{7, 0, 0, 0, 0, 0, 0};
    struct Row
    {
        const char *name;
        // A missing profile gives 1, while a profile full of zeros still takes on the store's
        // shape. The spans view the arrays above, which must outlive the rows.
        std::optional<std::span<const double>> product;
        std::span<const double> store;
        int index;
        ProfileSmoothing smoothing;
        double factor;
    };
    // The product's share is blended with the store's as if 12 more units had followed the store's
    // pattern, then multiplied by the number of slots. Sunday: (7 + 12 / 7) / (7 + 12) × 7 = 61 /
    // 19. Smoothing takes half a slot's own share and a quarter of each neighbour's, so hour 0
    // reads 0.5 / 2 + 0.5 / 4 = 0.375, times 24 = 9. Without the wrap it would be 6.
    const Row rows[] = {
        {"no product profile", std::nullopt, storeHours, 10, ProfileSmoothing::none, 1.0},
        {"nothing learned anywhere", std::span<const double>{none}, none, 3, ProfileSmoothing::neighbours,
         1.0},
        {"product and store agree", std::span<const double>{productHours}, storeHours, 10,
         ProfileSmoothing::none, 24.0},
        {"smoothing wraps around midnight", std::span<const double>{none}, wrapStore, 0,
         ProfileSmoothing::neighbours, 9.0},
        {"weekday, shrunk by the prior of 12", std::span<const double>{sundayOnly}, evenWeek, 0,
         ProfileSmoothing::none, 61.0 / 19.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(DemandModel::profileFactor(row.product, row.store, row.index, row.smoothing),
                         row.factor);
    }
}

TEST_F(DemandModelTest, liftsProductsBoughtTogetherAndNamesTheFirstStrongestPartner)
{
    const auto learnTimes = [this](int times, const std::vector<SiLine> &lines) {
        for (int time = 0; time < times; ++time) {
            model.learn(saleOf(modelStart, lines));
        }
    };
    learnTimes(3, {{"x", 1.0, 100}, {"y", 1.0, 100}});
    learnTimes(3, {{"x", 1.0, 100}, {"w", 1.0, 100}});
    learnTimes(1, {{"x", 1.0, 100}, {"v", 1.0, 100}});
    // Baskets of z alone raise the total to 17. With just the 7 others, the lift of x and y would
    // be 3 × 7 / 32, below the neutral 1.
    learnTimes(10, {{"z", 1.0, 100}});

    // 3 × 17 / ((7 + 1) × (3 + 1))
    EXPECT_DOUBLE_EQ(model.lift("x", "y"), 51.0 / 32.0);
    EXPECT_DOUBLE_EQ(model.lift("y", "x"), 51.0 / 32.0);
    EXPECT_EQ(model.lift("x", "x"), 1.0);
    EXPECT_EQ(model.lift("y", "z"), 1.0);
    EXPECT_EQ(model.lift("x", "unknown"), 1.0);
    // w ties with y and sorts before it, but y's pair was recorded first.
    const std::vector<SiPartner> partners = model.partnersOf("x");
    ASSERT_EQ(partners.size(), 1U);
    EXPECT_EQ(partners[0].productId, "y");
    EXPECT_DOUBLE_EQ(partners[0].lift, 51.0 / 32.0);
    // v met x once, for a lift of 17 / 16, and that is not enough to name a partner.
    EXPECT_TRUE(model.partnersOf("v").empty());
    EXPECT_TRUE(model.partnersOf("z").empty());
}

TEST_F(DemandModelTest, learnsElasticityFromDaysAtDifferentPrices)
{
    struct Day
    {
        double units;
        std::int64_t revenue;
    };
    struct Row
    {
        const char *name;
        std::vector<Day> days;
        std::optional<double> elasticity;
    };
    // Revenue over units gives prices of 100, 200 and 400. Doubling the price cuts the units to a
    // quarter, so log units fall by 2 for each step of log price, and the elasticity is reported
    // as a positive 2.
    const std::vector<Day> fallsWithPrice = {{16, 1600}, {4, 800}, {1, 400}, {16, 1600}, {4, 800}, {1, 400}};
    const Row rows[] = {
        {"units fall with the square of the price", fallsWithPrice, 2.0},
        {"five days are too few", {fallsWithPrice.begin(), fallsWithPrice.begin() + 5}, std::nullopt},
        {"a steady price tells nothing",
         {{1, 100}, {2, 200}, {3, 300}, {4, 400}, {5, 500}, {6, 600}},
         std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DemandModel prices{modelStart, zone};
        for (std::size_t day = 0; day < row.days.size(); ++day) {
            // One sale a day keeps that day's revenue over its units equal to the price meant.
            prices.learn(saleOf(modelStart + std::chrono::days{static_cast<int>(day)},
                                {{"p", row.days[day].units, row.days[day].revenue}}));
        }
        const std::optional<SiElasticity> learned = prices.learnedElasticity("p");
        ASSERT_EQ(learned.has_value(), row.elasticity.has_value());
        if (learned) {
            EXPECT_NEAR(learned->elasticity, *row.elasticity, 1e-12);
            EXPECT_EQ(learned->days, 6);
        }
    }
    EXPECT_FALSE(model.learnedElasticity("unknown").has_value());
}
