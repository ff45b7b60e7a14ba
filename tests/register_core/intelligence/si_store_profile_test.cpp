#include "intelligence/si_forecast.h"
#include "register_core/intelligence/si_forecast_shop.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t profileToday = ForecastShop::today;

// Tickets that rise through the week: a shape the estimate cannot mistake for the prior.
void sellRisingWeek(ForecastShop &shop, std::int64_t from, std::int64_t until)
{
    for (std::int64_t day = from; day < until; ++day) {
        shop.sell(day, "p", 1.0, 1000, 1 + weekdayOfDay(day));
    }
}

SiStoreProfile networkProfile()
{
    SiStoreProfile prior;
    prior.weekdayFactors = {0.7, 1.0, 1.0, 1.0, 1.0, 1.1, 1.2};
    prior.paydayFactors = {1.5, 1.2, 1.1, 0.95};
    return prior;
}

void expectProfilesEqual(const SiStoreProfile &actual, const SiStoreProfile &expected)
{
    for (std::size_t w = 0; w < 7; ++w) {
        EXPECT_DOUBLE_EQ(actual.weekdayFactors[w], expected.weekdayFactors[w]) << "weekday " << w;
    }
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_DOUBLE_EQ(actual.paydayFactors[c], expected.paydayFactors[c]) << "class " << c;
    }
}

} // namespace

TEST(SiStoreProfile, keepsThePriorUntilFourteenDaysOfTickets)
{
    struct Row
    {
        const char *name;
        int days;
        std::optional<SiStoreProfile> prior;
        bool estimated;
    };
    const Row rows[] = {{"13 days, neutral", 13, std::nullopt, false},
                        {"13 days, network", 13, networkProfile(), false},
                        {"14 days, neutral", 14, std::nullopt, true},
                        {"14 days, network", 14, networkProfile(), true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ForecastShop shop;
        sellRisingWeek(shop, profileToday - row.days, profileToday);
        SiForecaster forecaster(shop.model);
        forecaster.setNetworkPrior(row.prior);

        const SiStoreProfile profile = forecaster.storeProfile(profileToday);

        const SiStoreProfile prior = row.prior.value_or(SiStoreProfile{});
        if (row.estimated) {
            EXPECT_GT(profile.weekdayFactors[6], prior.weekdayFactors[6] + 0.1);
            EXPECT_LT(profile.weekdayFactors[0], prior.weekdayFactors[0] - 0.1);
        } else {
            expectProfilesEqual(profile, prior);
        }
    }
}

TEST(SiStoreProfile, estimatesABusySaturday)
{
    ForecastShop shop;
    const std::int64_t first = daysFromCivil(2024, 1, 1);
    for (std::int64_t day = first; day <= daysFromCivil(2024, 1, 28); ++day) {
        shop.sell(day, "p", 1.0, 1000, weekdayOfDay(day) == 6 ? 20 : 10);
    }
    SiForecaster forecaster(shop.model);

    const SiStoreProfile profile = forecaster.storeProfile(daysFromCivil(2024, 1, 29));

    const std::array<double, 7> weekdays{0.914, 0.922, 0.923, 0.918, 0.914, 0.914, 1.496};
    const std::array<double, 4> paydays{0.981, 0.972, 0.973, 1.006};
    for (std::size_t w = 0; w < 7; ++w) {
        EXPECT_NEAR(profile.weekdayFactors[w], weekdays[w], 1e-3) << "weekday " << w;
    }
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(profile.paydayFactors[c], paydays[c], 1e-3) << "class " << c;
    }
}

TEST(SiStoreProfile, countsOnlyTheHundredAndTwentyDaysBeforeTheDay)
{
    struct Row
    {
        const char *name;
        std::int64_t asked;
        std::int64_t soldFrom;
        std::int64_t soldUntil;
        // A crowded day outside the window.
        std::int64_t crowdedDay;
    };
    // The model itself keeps 120 days before its newest sale, so older tickets are only there
    // when the day asked lies after it.
    const Row rows[] = {
        {"older tickets", profileToday + 10, profileToday - 121, profileToday, profileToday - 111},
        {"tickets of the day and later", profileToday - 30, profileToday - 100, profileToday,
         profileToday - 30}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ForecastShop window;
        sellRisingWeek(window, std::max(row.soldFrom, row.asked - 120), std::min(row.soldUntil, row.asked));
        ForecastShop wider;
        sellRisingWeek(wider, row.soldFrom, row.soldUntil);
        wider.sell(row.crowdedDay, "p", 1.0, 1000, 50);

        expectProfilesEqual(SiForecaster(wider.model).storeProfile(row.asked),
                            SiForecaster(window.model).storeProfile(row.asked));
    }
}

TEST(SiStoreProfile, isRememberedUntilAPriorOrAnEarlierSaleChangesIt)
{
    ForecastShop shop;
    sellRisingWeek(shop, profileToday - 30, profileToday);
    SiForecaster forecaster(shop.model);
    forecaster.forecast("p", profileToday);
    const SiStoreProfile remembered = forecaster.storeProfile(profileToday);

    shop.sell(profileToday - 2, "p", 1.0, 1000, 40);
    expectProfilesEqual(forecaster.storeProfile(profileToday), remembered);

    forecaster.noteSale({"p"}, profileToday - 2);
    const SiStoreProfile afterSale = forecaster.storeProfile(profileToday);
    EXPECT_NE(afterSale.weekdayFactors[weekdayOfDay(profileToday - 2)],
              remembered.weekdayFactors[weekdayOfDay(profileToday - 2)]);

    forecaster.setNetworkPrior(networkProfile());
    EXPECT_NE(forecaster.storeProfile(profileToday).weekdayFactors[0], afterSale.weekdayFactors[0]);
}
