#include "intelligence/si_zone_weather.h"

#include "intelligence/si_calendar.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

std::vector<std::int64_t> daysFrom(std::int64_t first, std::size_t count)
{
    std::vector<std::int64_t> days(count);
    std::iota(days.begin(), days.end(), first);
    return days;
}

SiZonePrice band(std::int64_t median, std::int64_t p25, std::int64_t p75)
{
    return SiZonePrice{median, p25, p75, 4, true};
}

} // namespace

TEST(SiPriceTest, readsBackItsOwnTextAndNothingElse)
{
    const std::optional<SiPriceTest> test = SiPriceTest::parse("pricetest:2050:2100:14");
    ASSERT_TRUE(test);
    EXPECT_EQ(test->base, 2050);
    EXPECT_EQ(test->test, 2100);
    EXPECT_EQ(test->days, 14);
    EXPECT_EQ(test->reference(), "pricetest:2050:2100:14");

    const std::optional<std::string_view> notTests[] = {"pricetest:2050:2100",
                                                        "pricetest:2050:2100:14:1",
                                                        "PRICETEST:2050:2100:14",
                                                        "pricetest:a:2100:14",
                                                        "pricetest:2050:2100:",
                                                        "pricetest::2100:14",
                                                        "pricetest:2050:21x0:14",
                                                        " pricetest:2050:2100:14",
                                                        "pricetest:0:0:0",
                                                        "pricetest:2050:2100:0",
                                                        "pricetest:0:2100:14",
                                                        "pricetest:2050:-2100:14",
                                                        "pricetest:2050:2100:-7",
                                                        "",
                                                        std::nullopt};
    for (const std::optional<std::string_view> &text : notTests) {
        SCOPED_TRACE(std::string(text.value_or("(none)")));
        EXPECT_FALSE(SiPriceTest::parse(text));
    }
}

TEST(EvaluatePriceTest, judgesTheTestAgainstTheUnitsBeforeScaledByTheStoresTraffic)
{
    const SiPriceTest test{1500, 1550, 14};
    const SiPriceTestVerdict verdict = evaluatePriceTest(1000, test, 1000, 1000, 20, 18);
    EXPECT_DOUBLE_EQ(verdict.expectedUnits, 20.0);
    EXPECT_DOUBLE_EQ(verdict.testUnits, 18.0);
    EXPECT_TRUE(verdict.sufficient);
    EXPECT_FALSE(verdict.keep);
    EXPECT_EQ(verdict.unitChangePct, -10);
    EXPECT_EQ(verdict.weeklyProfit, -50);
    ASSERT_TRUE(verdict.elasticity);
    EXPECT_NEAR(*verdict.elasticity, -3.213, 0.0005);
    EXPECT_NEAR(verdict.certainty, 0.506, 0.0005);

    struct Row
    {
        const char *name;
        double otherBefore, otherDuring, unitsBefore, unitsDuring;
        double expectedUnits;
        bool sufficient;
        int unitChangePct;
    };
    const Row rows[] = {
        {"traffic tripled is clamped to double", 100, 300, 20, 30, 40, true, -25},
        {"traffic cut to a tenth is clamped to half", 1000, 100, 20, 5, 10, true, -50},
        {"no other sales before: ratio 1", 0, 500, 20, 20, 20, true, 0},
        {"no other sales during: ratio 1", 500, 0, 20, 20, 20, true, 0},
        {"19 units in all is too few", 1000, 1000, 10, 9, 10, false, -10},
        {"nothing sold before is never enough", 1000, 1000, 0, 40, 0, false, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SiPriceTestVerdict judged =
            evaluatePriceTest(1000, test, row.otherBefore, row.otherDuring, row.unitsBefore, row.unitsDuring);
        EXPECT_DOUBLE_EQ(judged.expectedUnits, row.expectedUnits);
        EXPECT_EQ(judged.unitChangePct, row.unitChangePct);
        if (row.sufficient) {
            EXPECT_TRUE(judged.sufficient);
            continue;
        }
        EXPECT_FALSE(judged.sufficient);
        EXPECT_FALSE(judged.keep);
        EXPECT_FALSE(judged.elasticity);
        EXPECT_EQ(judged.certainty, 0.5);
    }
}

TEST(EvaluatePriceTest, keepsAPriceThatEarnedMoreAndStaysFiniteOnATestOfZeros)
{
    // 35 units at 1550 against 30 at 1500: more profit, and a sure one.
    const SiPriceTestVerdict better = evaluatePriceTest(1000, {1500, 1550, 14}, 1000, 1000, 30, 35);
    EXPECT_TRUE(better.keep);
    EXPECT_EQ(better.weeklyProfit, (550 * 35 - 500 * 30) / 2);
    EXPECT_GT(better.certainty, 0.5);
    EXPECT_LE(better.certainty, 0.95);

    // A test that was never one: no division by zero, no logarithm of zero.
    const SiPriceTestVerdict zeros = evaluatePriceTest(0, {0, 0, 0}, 10, 10, 20, 20);
    EXPECT_EQ(zeros.weeklyProfit, 0);
    EXPECT_FALSE(zeros.elasticity);
    EXPECT_TRUE(std::isfinite(zeros.certainty));
}

TEST(WeatherEffect, findsTheLiftOfTheWeatherDaysOverOrdinaryOnes)
{
    // Sixty days from a Monday; every sixth day is hot and sells 3 more; days divisible by 4 are
    // neither hot nor ordinary. The figure comes from an independent computation in Python.
    const std::vector<std::int64_t> days = daysFrom(daysFromCivil(2024, 1, 1), 60);
    std::vector<double> units;
    for (int i = 0; i < 60; ++i) {
        units.push_back(4 + i % 3 + (i % 6 == 5 ? 3 : 0));
    }
    const auto hot = [](std::size_t i) { return i % 6 == 5; };
    const auto ordinary = [](std::size_t i) { return i % 4 != 0; };
    const std::optional<SiWeatherEffect> effect = weatherEffect(days, hot, ordinary, units);
    ASSERT_TRUE(effect);
    EXPECT_NEAR(effect->lift, 1.9366829059, 1e-9);

    // The same sales with the weather on ordinary days only: no effect.
    EXPECT_FALSE(weatherEffect(
        days, [](std::size_t i) { return i % 6 == 1; }, ordinary, units));
}

TEST(WeatherEffect, needsEnoughDaysSalesAndWeatherDays)
{
    const auto everyFifth = [](std::size_t i) { return i % 5 == 0; };
    const auto rest = [](std::size_t) { return true; };
    const auto hotSpikes = [](std::size_t count, double base) {
        std::vector<double> units;
        for (std::size_t i = 0; i < count; ++i) {
            units.push_back(i % 5 == 0 ? base * 3 : base);
        }
        return units;
    };
    const std::vector<std::int64_t> days = daysFrom(daysFromCivil(2024, 3, 1), 100);

    const std::vector<double> plenty = hotSpikes(100, 2);
    EXPECT_TRUE(weatherEffect(days, everyFifth, rest, plenty)) << "the case the others fall short of";

    EXPECT_FALSE(weatherEffect(days, everyFifth, rest, hotSpikes(44, 2))) << "44 days";
    std::vector<double> thin(45, 0.0);
    for (std::size_t i = 0; i < 29; ++i) {
        thin[i] = 1;
    }
    EXPECT_FALSE(weatherEffect(days, everyFifth, rest, thin)) << "45 days with 29 units";
    std::vector<double> fourHotDays(100, 2.0);
    for (const std::size_t i : {10, 30, 50, 70}) {
        fourHotDays[i] = 500;
    }
    EXPECT_FALSE(weatherEffect(
        days, [](std::size_t i) { return i == 10 || i == 30 || i == 50 || i == 70; }, rest, fourHotDays))
        << "four matching days";
    EXPECT_FALSE(weatherEffect(
        days, everyFifth, [](std::size_t i) { return i < 12; }, plenty))
        << "nine ordinary days";
}

TEST(ZonePriceMove, movesToTheNearerQuartileOnAStepOfFiftyWhenItPays)
{
    struct Row
    {
        const char *name;
        std::int64_t cost, price;
        SiZonePrice zone;
        double elasticity;
        std::optional<SiZoneMove> move;
    };
    const Row rows[] = {
        {"below p25: up to it, rounded up", 1000, 1500, band(2000, 1801, 2200), -1.3, SiZoneMove{1850, 1472}},
        {"p25 on a step stays", 1000, 1500, band(2000, 1800, 2200), -1.3, SiZoneMove{1800, 1312}},
        {"above p75: down to it, rounded down", 1000, 2500, band(2000, 1700, 2149), -3,
         SiZoneMove{2100, 3559}},
        {"a cut that loses money", 1000, 2500, band(2000, 1700, 2149), -1.3, std::nullopt},
        {"a rise that loses money", 1000, 1500, band(2000, 1801, 2200), -6, std::nullopt},
        {"within 10 % of the median, outside the band", 1000, 1850, band(2000, 1900, 2100), -1.3,
         std::nullopt},
        {"inside the band", 1000, 2150, band(1900, 1700, 2200), -1.3, std::nullopt},
        {"target below cost and margin", 1990, 2500, band(2000, 1700, 2149), -3, std::nullopt},
        {"target equal to the price", 10, 50, band(30, 20, 30), -3, std::nullopt},
        {"no cost", 0, 1500, band(2000, 1801, 2200), -1.3, std::nullopt},
        {"no median", 1000, 1500, band(0, 1801, 2200), -1.3, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SiZoneMove> move =
            zonePriceMove(row.cost, row.price, row.zone, row.elasticity, 8.0, 10.0);
        ASSERT_EQ(move.has_value(), row.move.has_value());
        if (move) {
            EXPECT_EQ(move->price, row.move->price);
            EXPECT_EQ(move->weeklyGain, row.move->weeklyGain);
        }
    }
    EXPECT_FALSE(zonePriceMove(1000, 1500, band(2000, 1801, 2200), -1.3, 8.0, 0.0)) << "no sales";
}
