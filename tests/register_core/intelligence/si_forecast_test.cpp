/*
 * Checks the demand level fitted from a product's sales history and the distribution it gives over
 * a stretch of days. Sales go into a ForecastShop, a SiForecaster over its model fits the level,
 * and horizon adds days up into a mean and a variance. Expected values are either fixed numbers or
 * the result of a second shop whose history lacks the effect under test. Fits are remembered by
 * product and day, so sales are written before the first forecast, except in the test of that
 * memory.
 */
#include "intelligence/si_forecast.h"

#include "register_core/intelligence/si_forecast_shop.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t today = ForecastShop::today;

// Two one-unit sales a day for the `days` days before today.
void sellSteadily(ForecastShop &shop, const std::string &productId, int days, std::int64_t unitPrice = 1000)
{
    for (std::int64_t day = today - days; day < today; ++day) {
        // Two tickets of one unit rather than one of two, so unitsPerTicket stays at 1.
        shop.sell(day, productId, 1.0, unitPrice, 2);
    }
}

} // namespace

TEST(SiForecaster, fitsASteadySellerAroundItsDailyUnits)
{
    ForecastShop shop;
    // Eight whole weeks, so each weekday occurs equally often and none stands out.
    sellSteadily(shop, "leche", 56);
    SiForecaster forecaster(shop.model);

    const std::optional<SiDemandForecast> forecast = forecaster.forecast("leche", today);

    ASSERT_TRUE(forecast);
    EXPECT_EQ(forecast->day, today);
    EXPECT_NEAR(forecast->level, 1.99000, 5e-6);
    EXPECT_EQ(forecast->dispersion, 0.0);
    EXPECT_NEAR(forecast->levelVariance, 0.013951, 5e-7);
    EXPECT_NEAR(forecast->unitsPerTicket, 1.0, 1e-12);
    for (const double factor : forecast->weekdayFactors) {
        EXPECT_NEAR(factor, 1.0, 1e-9);
    }
    // Seven days of 1.99 give 13.930. Without dispersion the variance is mean + levelVariance ×
    // mean²: 13.930 + 0.013951 × 13.930² = 16.637, so levelVariance is relative to the level.
    const SiDemandDistribution week = forecast->horizon(today, 7);
    EXPECT_NEAR(week.mean, 13.930, 5e-4);
    EXPECT_NEAR(week.variance, 16.637, 5e-4);
}

TEST(SiForecaster, hasNoForecastWithoutADayBeforeTheOneAsked)
{
    ForecastShop shop;
    shop.sell(today, "nuevo", 3.0, 1000);
    shop.sell(today - 1, "ayer", 3.0, 1000);
    SiForecaster forecaster(shop.model);

    struct Row
    {
        const char *productId;
        bool hasForecast;
    };
    const Row rows[] = {{"nunca", false}, {"nuevo", false}, {"ayer", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.productId);
        EXPECT_EQ(forecaster.forecast(row.productId, today).has_value(), row.hasForecast);
        // Asked twice so that a repeated answer, including the absence of one, must match the
        // first.
        EXPECT_EQ(forecaster.forecast(row.productId, today).has_value(), row.hasForecast);
    }
    // One day of three units: the prior of 0.05 a day weighs a tenth of a day.
    EXPECT_NEAR(forecaster.forecast("ayer", today)->level, (0.005 + 3.0) / 1.1, 1e-12);
}

TEST(SiForecaster, leavesOutPromotionDaysOnlyAgainstAMedianOfThreePricedDays)
{
    struct Row
    {
        const char *name;
        int days;
        std::int64_t firstDayPrice;
        bool dropped;
    };
    // The other days sell at 1000, which is therefore the median where there is one.
    const Row rows[] = {{"94 % of the median is a promotion", 6, 940, true},
                        {"95 % of the median is not", 6, 950, false},
                        {"two priced days make no median", 2, 940, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ForecastShop shop;
        sellSteadily(shop, "pan", row.days - 1);
        // The odd price goes on the oldest day, so dropping it just shortens the history. In the
        // middle, the comparison shop would show a day without sales instead.
        shop.sell(today - row.days, "pan", 1.0, row.firstDayPrice, 2);
        SiForecaster forecaster(shop.model);

        ForecastShop withoutFirstDay;
        sellSteadily(withoutFirstDay, "pan", row.days - 1);
        ForecastShop atFullPrice;
        sellSteadily(atFullPrice, "pan", row.days);
        SiForecaster expected(row.dropped ? withoutFirstDay.model : atFullPrice.model);

        EXPECT_DOUBLE_EQ(forecaster.forecast("pan", today)->level, expected.forecast("pan", today)->level);
    }
}

TEST(SiForecaster, readsASoldOutDayAsDemandOfAtLeastWhatSold)
{
    ForecastShop plain;
    sellSteadily(plain, "huevo", 28);
    const double uncensored = SiForecaster(plain.model).forecast("huevo", today)->level;

    struct Row
    {
        const char *name;
        std::vector<std::int64_t> soldOut;
    };
    // The empty list stands for all 28 days and is filled in below. That row leaves no day with
    // fully known demand, and the variance must still be finite.
    const Row rows[] = {{"one day", {today - 3}}, {"every day", {}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ForecastShop shop;
        sellSteadily(shop, "huevo", 28);
        std::vector<std::int64_t> days = row.soldOut;
        if (days.empty()) {
            for (std::int64_t day = today - 28; day < today; ++day) {
                days.push_back(day);
            }
        }
        for (const std::int64_t day : days) {
            shop.markSoldOut("huevo", day);
        }
        const std::optional<SiDemandForecast> forecast = SiForecaster(shop.model).forecast("huevo", today);
        ASSERT_TRUE(forecast);
        EXPECT_GT(forecast->level, uncensored);
        EXPECT_TRUE(std::isfinite(forecast->levelVariance));
    }
}

TEST(SiDemandForecast, addsItsDaysWithTheirWeekdayPaydayAndShare)
{
    SiDemandForecast forecast;
    forecast.level = 1.0;
    forecast.weekdayFactors = {1, 2, 3, 4, 5, 6, 7};
    forecast.paydayFactors = {0.5, 1.5, 2.0, 1.0};
    forecast.dispersion = 0.5;
    forecast.levelVariance = 0.1;
    forecast.unitsPerTicket = 0.5;

    // Day 0 is Thursday 1970-01-01 (payday class 1), then Friday the 2nd (class 2) and half of
    // Saturday the 3rd (class 3): 15, 24 and 7 tickets, worked by hand.
    struct Row
    {
        const char *name;
        double days;
        double scale;
        double mean;
        double variance;
    };
    // Tickets are level × weekday × payday ÷ unitsPerTicket: 1 × 5 × 1.5 ÷ 0.5 = 15 on Thursday,
    // as the weekday factors start on Sunday. The 46 tickets make 23 units. Their variance is 46 +
    // 0.5 × (15² + 24² + 7²) + 0.1 × 46² = 682.6, times 0.5² for units: 170.65. Doubling the scale
    // doubles the first term but quadruples the other two, hence 659.6.
    const Row rows[] = {{"two and a half days", 2.5, 1.0, 23.0, 170.65},
                        {"twice the demand", 2.5, 2.0, 46.0, 659.6},
                        {"no days", 0.0, 1.0, 0.0, 0.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SiDemandDistribution demand = forecast.horizon(0, row.days, row.scale);
        EXPECT_NEAR(demand.mean, row.mean, 1e-9);
        EXPECT_NEAR(demand.variance, row.variance, 1e-9);
        EXPECT_EQ(demand.unitsPerTicket, 0.5);
    }
    EXPECT_EQ(forecast.horizon(0, 0.0).probBelow(1.0), 1.0);
}

TEST(SiForecaster, remembersAFitUntilTheMemoOverflows)
{
    ForecastShop shop;
    sellSteadily(shop, "arroz", 10);
    // A small memo, so that overflowing it takes a few hundred fits rather than the register's
    // two hundred thousand.
    constexpr std::size_t memoLimit = 300;
    SiForecaster forecaster(shop.model, memoLimit);
    const double remembered = forecaster.forecast("arroz", today)->level;
    // A sale the forecaster is not told of stays unseen while the fit is remembered.
    shop.sell(today - 1, "arroz", 30.0, 1000);
    EXPECT_EQ(forecaster.forecast("arroz", today)->level, remembered);
    // These days lie before the first sale, so they have no forecast, yet they count towards the
    // memo. With today's fit they make 296, short of 300.
    for (std::int64_t day = 0; day < static_cast<std::int64_t>(memoLimit) - 5; ++day) {
        forecaster.forecast("arroz", today - 20 - day);
    }
    EXPECT_EQ(forecaster.forecast("arroz", today)->level, remembered) << "not yet overflowed";

    // Repeats the 295 days and adds 6 new ones, which brings the distinct fits to 302, past the
    // limit.
    for (std::int64_t day = 0; day <= static_cast<std::int64_t>(memoLimit); ++day) {
        forecaster.forecast("arroz", today - 20 - day);
    }
    // One more day not asked for before. Today's fit is gone by the next line, so it is made again
    // and rises with the 30 units.
    forecaster.forecast("arroz", today - 11);
    EXPECT_GT(forecaster.forecast("arroz", today)->level, remembered);
}
