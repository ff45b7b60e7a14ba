/*
 * Checks five detectors that look for something worth telling the store owner: a bulk price, a
 * cheaper supplier, unexplained stock loss, a promotion that hurts a related product and a quiet
 * pair of hours. Each returns an optional, empty when any of its conditions fails. The tables
 * mostly start from a case that is found and change what one condition looks at, often to either
 * side of its limit. Ages are measured back from one fixed instant, so results do not depend on
 * the clock.
 */
#include "intelligence/si_store_detectors.h"

#include "si_test_time.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::days;

const SiInstant detectorsNow = utcAt(2026, 6, 30, 18);

SiInstant daysAgo(int count)
{
    return detectorsNow - days{count};
}

} // namespace

TEST(VolumeSaving, findsTheBulkPriceOnlyWhenRecentCheapAndSellableInTime)
{
    // Small lots of 10 at 1000, bulk lots of 40 at 900, the newest purchase a small one.
    const std::vector<SiPurchase> usual{
        {daysAgo(40), 10, 1000}, {daysAgo(30), 40, 900}, {daysAgo(20), 40, 900}, {daysAgo(5), 10, 1000}};
    struct Row
    {
        const char *name;
        std::vector<SiPurchase> purchases;
        std::optional<int> shelfLife;
        double dailyRate;
        bool found;
    };
    // Cover is the bulk lot over the daily rate: 40 / 2 = 20 days. A shelf life allows 0.7 of its
    // days, so 30 gives 21 and passes while 21 gives 14.7 and fails. Without a shelf life, 40 days
    // of cover is still too long. The price limit is inclusive: 970 is found, 980 is not.
    const Row rows[] = {
        {"bulk 900 ≤ 0.97 × 1000, 20 days of cover", usual, std::nullopt, 2.0, true},
        {"shelf life 30 keeps 20 days within 21", usual, 30, 2.0, true},
        {"shelf life 21: 20 days above 14.7", usual, 21, 2.0, false},
        {"three purchases whatever their costs",
         {{daysAgo(30), 40, 500}, {daysAgo(20), 40, 500}, {daysAgo(5), 10, 1000}},
         std::nullopt,
         2.0,
         false},
        {"the newest purchase is a bulk lot",
         {{daysAgo(40), 10, 1000}, {daysAgo(30), 40, 900}, {daysAgo(20), 10, 1000}, {daysAgo(5), 40, 900}},
         std::nullopt,
         2.0,
         false},
        {"only 2 % cheaper in bulk",
         {{daysAgo(40), 10, 1000}, {daysAgo(30), 40, 980}, {daysAgo(20), 40, 980}, {daysAgo(5), 10, 1000}},
         std::nullopt,
         2.0,
         false},
        {"exactly 3 % cheaper counts",
         {{daysAgo(40), 10, 1000}, {daysAgo(30), 40, 970}, {daysAgo(20), 40, 970}, {daysAgo(5), 10, 1000}},
         std::nullopt,
         2.0,
         true},
        {"the last bulk lot 91 days old",
         {{daysAgo(95), 40, 900}, {daysAgo(91), 40, 900}, {daysAgo(40), 10, 1000}, {daysAgo(5), 10, 1000}},
         std::nullopt,
         2.0,
         false},
        {"no sales", usual, std::nullopt, 0.0, false},
        {"40 days of cover", usual, std::nullopt, 1.0, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SiVolumeSaving> saving =
            volumeSaving(row.purchases, detectorsNow, row.shelfLife, row.dailyRate);
        ASSERT_EQ(saving.has_value(), row.found);
    }
    // The quantity reported is that of one bulk lot, 40, not the 80 bought in bulk altogether.
    const std::optional<SiVolumeSaving> saving = volumeSaving(usual, detectorsNow, std::nullopt, 2.0);
    ASSERT_TRUE(saving);
    EXPECT_EQ(saving->bulkUnitCost, 900);
    EXPECT_DOUBLE_EQ(saving->bulkQuantity, 40.0);
    EXPECT_EQ(saving->smallUnitCost, 1000);
    EXPECT_DOUBLE_EQ(saving->smallQuantity, 10.0);
}

TEST(BetterSupplier, choosesACheaperSupplierThatHasShownItDelivers)
{
    const SiSupplierQuote current{"Abarrotes Centro", 1000, 3, daysAgo(2), 0.95, 0.9};
    // Fill and on-time rates default to unknown, and an unknown rate does not rule a supplier out.
    auto other = [](std::int64_t cost, int deliveries, int age, std::optional<double> fill = std::nullopt,
                    std::optional<double> onTime = std::nullopt) {
        return SiSupplierQuote{"Distribuidora Sur", cost, deliveries, daysAgo(age), fill, onTime};
    };
    struct Row
    {
        const char *name;
        std::vector<SiSupplierQuote> quotes;
        std::optional<std::int64_t> saving;
    };
    // Fill has two limits: 84 % fails on its own, while 86 % fails because it is 11 points under
    // the 97 % of the current supplier. On time, 15 points under is accepted and 20 is not. Cost,
    // age and the ten-point gap in fill are inclusive at 950, 120 days and 85 %.
    const Row rows[] = {
        {"a single quote", {current}, std::nullopt},
        {"exactly 0.95 × the current cost", {current, other(950, 2, 10)}, 50},
        {"just above 0.95 ×", {current, other(951, 2, 10)}, std::nullopt},
        {"one delivery only", {current, other(800, 1, 10)}, std::nullopt},
        {"last delivered 121 days ago", {current, other(800, 4, 121)}, std::nullopt},
        {"last delivered 120 days ago", {current, other(800, 4, 120)}, 200},
        {"fills 84 %", {current, other(800, 4, 10, 0.84)}, std::nullopt},
        {"fills 85 %, 10 points under the current", {current, other(800, 4, 10, 0.85)}, 200},
        {"fills 86 % against 97 %",
         {SiSupplierQuote{"A", 1000, 3, daysAgo(2), 0.97, std::nullopt}, other(800, 4, 10, 0.86)},
         std::nullopt},
        {"on time 70 % against 90 %", {current, other(800, 4, 10, std::nullopt, 0.7)}, std::nullopt},
        {"on time 75 % against 90 %", {current, other(800, 4, 10, std::nullopt, 0.75)}, 200},
        // Ordered by the last delivery: the newest is the current supplier, whatever the list's order.
        {"the newest is the current one", {other(800, 4, 1), current}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SiBetterSupplier> found = betterSupplier(row.quotes, detectorsNow);
        // Stops the test on a mismatch, so the row's saving below is known to hold a value
        // whenever something was found.
        ASSERT_EQ(found.has_value(), row.saving.has_value());
        if (found) {
            EXPECT_EQ(found->saving, *row.saving);
            EXPECT_EQ(found->current.supplier, "Abarrotes Centro");
            EXPECT_EQ(found->better.supplier, "Distribuidora Sur");
        }
    }
}

TEST(BetterSupplier, takesTheCheapestAndOnEqualCostTheMoreRecent)
{
    // The three rivals all meet the 950 limit. Cost ranks first, so 940 loses despite more
    // deliveries and a fresher date; the tie at 900 then goes to the delivery 10 days ago over the
    // one 50 days ago.
    const std::vector<SiSupplierQuote> quotes{{"Actual", 1000, 5, daysAgo(1), std::nullopt, std::nullopt},
                                              {"Viejo", 900, 2, daysAgo(50), std::nullopt, std::nullopt},
                                              {"Reciente", 900, 2, daysAgo(10), std::nullopt, std::nullopt},
                                              {"Caro", 940, 9, daysAgo(3), std::nullopt, std::nullopt}};
    const std::optional<SiBetterSupplier> found = betterSupplier(quotes, detectorsNow);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->better.supplier, "Reciente");
    EXPECT_EQ(found->saving, 100);
}

TEST(UnexplainedShrink, needsRepeatedCountsWorthMoneyAgainstTheSales)
{
    struct Row
    {
        const char *name;
        std::int64_t cost;
        std::vector<double> adjustments;
        double sold;
        std::optional<SiShrink> expected;
    };
    // Losses are netted before they are judged: 2 + 2 - 1 = 3 units, worth 3 × 2000 = 6000
    // centavos, and 3 / 40 = 7.5 % rounds to 8. The limits of 5000 centavos and 5 % are inclusive,
    // as 4 × 1250 and 4 / 80 show. With nothing sold there is no share to compute, so nothing is
    // reported.
    const Row rows[] = {
        {"positive counts offset negative ones", 2000, {-2, -2, 1}, 40, SiShrink{2, 3.0, 6000, 8}},
        {"one negative count alone", 2000, {-5}, 40, std::nullopt},
        {"under 3 units net", 5000, {-2, -2, 2}, 40, std::nullopt},
        {"worth under $50", 1000, {-2, -2}, 40, std::nullopt},
        {"under 5 % of the sales", 2000, {-2, -2}, 100, std::nullopt},
        {"exactly 5 % and $50", 1250, {-2, -2}, 80, SiShrink{2, 4.0, 5000, 5}},
        {"nothing sold", 2000, {-2, -2}, 0, std::nullopt},
        {"no cost", 0, {-20, -20}, 40, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SiShrink> found = unexplainedShrink(row.cost, row.adjustments, row.sold);
        ASSERT_EQ(found.has_value(), row.expected.has_value());
        if (found) {
            EXPECT_EQ(found->negativeCounts, row.expected->negativeCounts);
            EXPECT_DOUBLE_EQ(found->unitsLost, row.expected->unitsLost);
            EXPECT_EQ(found->value, row.expected->value);
            EXPECT_EQ(found->percentOfSold, row.expected->percentOfSold);
        }
    }
}

TEST(Cannibalization, blamesAPromotionOnlyForAClearDropThatCostsMoreThanItBrought)
{
    // The related product sold 40 before and 15 during; the promotion tripled its product's sales.
    const SiCannibalizationCounts clear{300, 400, 200, 40, 15, 10, 30, 500, 500};
    struct Row
    {
        const char *name;
        SiCannibalizationCounts counts;
        bool found;
    };
    // Works on a copy, so a row differs from the clear case just in the fields its lambda sets,
    // and the rows cannot affect each other.
    auto with = [&clear](auto change) {
        SiCannibalizationCounts counts = clear;
        change(counts);
        return counts;
    };
    // Lift is corrected for traffic: 25 against 10 is 2.5 times, but traffic doubled from 500 to
    // 1000, which leaves 1.25, under the 1.3 needed. 31 related units against 40 is a drop of 22.5
    // %. At a margin of 10 the lost units cost 250, far less than the promotion earned. Zero
    // traffic before leaves nothing to divide by.
    const Row rows[] = {
        {"a clear drop", clear, true},
        {"13 related units before", with([](auto &c) {
             c.relatedBefore = 13;
             c.relatedDuring = 2;
         }),
         false},
        {"the promotion lifted under 30 %", with([](auto &c) { c.promotedDuring = 12.9; }), false},
        {"busier days explain the lift", with([](auto &c) {
             c.trafficDuring = 1000;
             c.promotedDuring = 25;
         }),
         false},
        {"a drop under a quarter", with([](auto &c) { c.relatedDuring = 31; }), false},
        {"the promotion brought far more than was lost", with([](auto &c) {
             c.relatedMargin = 10;
             c.promotionMargin = 2000;
         }),
         false},
        {"no traffic before", with([](auto &c) { c.trafficBefore = 0; }), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cannibalization(row.counts).has_value(), row.found);
    }
    const std::optional<SiCannibalization> found = cannibalization(clear);
    ASSERT_TRUE(found);
    // 25 of 40 units lost is 62.5 %, rounded to 63, and 25 × 300 = 7500 is the margin lost. The
    // gain weighs the whole promotion against the time before: 30 × 200 - 10 × 400 = 2000.
    EXPECT_EQ(found->dropPct, 63);
    EXPECT_DOUBLE_EQ(found->unitsLost, 25.0);
    EXPECT_EQ(found->marginLost, 7500);
    EXPECT_EQ(found->promotionGain, 2000);
}

TEST(SlowHours, findsTheQuietPairInsideTheDayOnly)
{
    // Open 8:00 to 21:00, 60 tickets an hour in 28 days.
    auto day = [](std::initializer_list<std::pair<int, std::int64_t>> changes) {
        std::vector<std::int64_t> counts(24, 0);
        for (int hour = 8; hour <= 20; ++hour) {
            counts[hour] = 60;
        }
        for (const auto &[hour, count] : changes) {
            counts[hour] = count;
        }
        return counts;
    };
    struct Row
    {
        const char *name;
        std::vector<std::int64_t> counts;
        std::optional<int> hour;
    };
    std::vector<std::int64_t> twentyThree = day({{15, 20}, {16, 20}});
    // Drops the empty hour 23 from a day that is otherwise found, so the wrong length alone has to
    // cause the refusal.
    twentyThree.pop_back();
    std::vector<std::int64_t> thin(24, 0);
    for (int hour = 8; hour <= 20; ++hour) {
        thin[hour] = hour == 15 || hour == 16 ? 10 : 25;
    }
    thin[8] = 24; // 299 tickets
    // The hour reported is the first of the pair, so 15 means 15:00 to 17:00. A pair that contains
    // the first or last open hour is passed over, since trade is expected to be thin there.
    const Row rows[] = {
        {"a third of the traffic from 15 to 17", day({{15, 20}, {16, 20}}), 15},
        {"23 counts", twentyThree, std::nullopt},
        {"299 tickets", thin, std::nullopt},
        {"the quiet opening hour is never slow", day({{8, 10}, {9, 10}}), std::nullopt},
        {"the quiet closing hour is never slow", day({{19, 10}, {20, 10}}), std::nullopt},
        // Hours 12 and 14 are quiet beside the closed lunch hour, but no pair crosses the gap.
        {"a pair never crosses a closed hour", day({{12, 10}, {13, 0}, {14, 10}}), std::nullopt},
        {"the earliest of two equal pairs", day({{10, 20}, {11, 20}, {17, 20}, {18, 20}}), 10},
        {"only five active hours",
         [] {
             std::vector<std::int64_t> counts(24, 0);
             for (int hour = 8; hour <= 12; ++hour) {
                 // These five hours hold 810 tickets, more than the 700 of the day that is found,
                 // so volume is not what rules them out.
                 counts[hour] = hour == 10 ? 10 : 200;
             }
             return counts;
         }(),
         std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SiSlowHours> found = slowHours(row.counts);
        ASSERT_EQ(found.has_value(), row.hour.has_value());
        if (found) {
            EXPECT_EQ(found->hour, *row.hour);
        }
    }
    const std::optional<SiSlowHours> found = slowHours(day({{15, 20}, {16, 20}}));
    ASSERT_TRUE(found);
    // Rates are tickets per hour per day over 28 days. The rest is the 11 open hours outside the
    // pair, 11 × 60 = 660 tickets, with the opening and closing hours included.
    EXPECT_DOUBLE_EQ(found->slowRate, 40.0 / 2 / 28);
    EXPECT_DOUBLE_EQ(found->restRate, 660.0 / 11 / 28);
}
