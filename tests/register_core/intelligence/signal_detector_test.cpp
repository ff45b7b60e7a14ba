#include "intelligence/signal_detector.h"

#include "intelligence/si_forecast.h"
#include "register_core/intelligence/si_forecast_shop.h"
#include "register_core/intelligence/si_product_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t signalToday = ForecastShop::today;

std::vector<std::pair<SiSignalKind, std::string>> kindsOf(const std::vector<SiSignal> &raised)
{
    std::vector<std::pair<SiSignalKind, std::string>> kinds;
    for (const SiSignal &signal : raised) {
        kinds.emplace_back(signal.kind, signal.productId);
    }
    return kinds;
}

} // namespace

TEST(SignalDetector, reportsPhantomStockFromAPosteriorOfNinetyNinePercent)
{
    // With a prior of 0.5 %, no sale where one had a 1 − 5e-5 chance leaves a posterior of 0.9901;
    // a 1 − 6e-5 chance only 0.9882.
    EXPECT_NEAR(phantomPosterior(5e-5, 0.005), 0.9901, 1e-4);
    EXPECT_GE(phantomPosterior(5e-5, 0.005), 0.99);
    EXPECT_NEAR(phantomPosterior(6e-5, 0.005), 0.9882, 1e-4);
    EXPECT_LT(phantomPosterior(6e-5, 0.005), 0.99);
    EXPECT_NEAR(spikeLevel(0.99, 100), 0.0001, 1e-15);
    EXPECT_NEAR(spikeLevel(0.99, 0), 0.01, 1e-15);
}

TEST(SignalDetector, spreadsTheDayOverItsHoursForAtMostFourteenDays)
{
    std::array<double, 24> flat{};
    flat.fill(1.0);
    std::array<double, 24> evenings{};
    evenings[18] = 12.0;
    evenings[19] = 12.0;
    const SiInstant midnight = ForecastShop::noonOf(signalToday) - 12h;
    EXPECT_DOUBLE_EQ(shareOfDay(midnight, midnight + 24h, flat), 1.0);
    EXPECT_DOUBLE_EQ(shareOfDay(midnight + 10h + 15min, midnight + 11h + 45min, flat), 1.5 / 24.0);
    EXPECT_DOUBLE_EQ(shareOfDay(midnight + 18h + 30min, midnight + 24h, evenings), 0.75);
    EXPECT_NEAR(shareOfDay(midnight, midnight + std::chrono::days{20}, flat), 14.0, 1e-12);
    EXPECT_EQ(shareOfDay(midnight + 1h, midnight, flat), 0.0);
}

TEST(SignalDetector, findsStockThatCannotBeOnTheShelfAndDemandFarAboveTheHour)
{
    // Every product sold at noon on each of the 56 days before today: soda 200 tickets a day, ice 2
    // and candles 0.1 (one every ten days).
    ForecastShop shop;
    for (std::int64_t day = signalToday - 56; day < signalToday; ++day) {
        shop.sell(day, "refresco", 1.0, 1500, 200);
        shop.sell(day, "hielo", 1.0, 3000, 2);
        shop.sell(day, "agotado", 1.0, 3000, 2);
        if (day % 10 == 0) {
            shop.sell(day, "vela", 1.0, 1000);
        }
    }
    // Today at noon: 30 bags of ice, 30 of the sold-out item and 4 candles, but no soda.
    shop.sell(signalToday, "hielo", 1.0, 3000, 30);
    shop.sell(signalToday, "agotado", 1.0, 3000, 30);
    shop.sell(signalToday, "vela", 1.0, 1000, 4);
    SiProduct inactive = productOf("apagado", "Bebidas", 1000, 500, 5.0);
    inactive.active = false;
    const std::vector<SiProduct> products{
        productOf("refresco", "Bebidas", 1500, 900, 40.0), productOf("hielo", "Bebidas", 3000, 1500, 10.0),
        productOf("agotado", "Bebidas", 3000, 1500, 0.0),  productOf("vela", "General", 1000, 500, 20.0),
        productOf("nunca", "General", 1000, 500, 20.0),    inactive};
    SiForecaster forecaster(shop.model);
    const SignalDetector detector(shop.model, forecaster, shop.zone, 0.005, 0.99);

    const std::vector<SiSignal> raised = detector.detect(products, ForecastShop::noonOf(signalToday) + 6h);

    // Soda last sold 30 hours ago; nothing sold for sure has no ticket in 30 hours at 200 a day. The
    // out-of-stock item spikes but cannot be phantom; four candles are never a spike.
    using enum SiSignalKind;
    const std::vector<std::pair<SiSignalKind, std::string>> expected{
        {phantomStock, "refresco"}, {demandSpike, "hielo"}, {demandSpike, "agotado"}};
    std::vector<std::pair<SiSignalKind, std::string>> found = kindsOf(raised);
    std::sort(found.begin(), found.end());
    std::vector<std::pair<SiSignalKind, std::string>> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(found, sortedExpected);
    for (std::size_t at = 1; at < raised.size(); ++at) {
        EXPECT_LE(raised[at - 1].probability, raised[at].probability);
    }
    for (const SiSignal &signal : raised) {
        SCOPED_TRACE(signal.productId);
        if (signal.kind == phantomStock) {
            EXPECT_EQ(signal.observed, 30.0);
            EXPECT_GT(signal.expected, 100.0);
            EXPECT_LT(signal.probability, 5e-5);
        } else {
            EXPECT_EQ(signal.observed, 30.0);
            EXPECT_GT(signal.expected, 1.5);
            EXPECT_LT(signal.expected, 2.5);
            EXPECT_LT(signal.probability, spikeLevel(0.99, 5));
        }
    }
}

TEST(SignalDetector, writesTheHoursSinceTheLastSaleToOneDecimal)
{
    // 200 tickets a day, the last one today at noon: an hour and a half without one is already
    // beyond doubt.
    ForecastShop shop;
    for (std::int64_t day = signalToday - 56; day <= signalToday; ++day) {
        shop.sell(day, "refresco", 1.0, 1500, 200);
    }
    SiForecaster forecaster(shop.model);
    const SignalDetector detector(shop.model, forecaster, shop.zone, 0.005, 0.99);
    struct Row
    {
        std::chrono::minutes since;
        double observed;
    };
    for (const Row row : {Row{90min, 1.5}, Row{100min, 1.7}}) {
        SCOPED_TRACE(row.since.count());
        const std::vector<SiSignal> raised =
            detector.detect({productOf("refresco", "Bebidas", 1500, 900, 40.0)},
                            ForecastShop::noonOf(signalToday) + row.since);
        ASSERT_EQ(raised.size(), 1U);
        EXPECT_EQ(raised[0].kind, SiSignalKind::phantomStock);
        EXPECT_EQ(raised[0].observed, row.observed);
    }
}
