#include "intelligence/demand_model.h"
#include "intelligence/si_forecast.h"
#include "intelligence/si_sale.h"
#include "si_bench_shop.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <random>

namespace {

using namespace std::chrono_literals;

constexpr int groceryProducts = 10000;
constexpr int groceryDays = 365;
constexpr int ticketsPerDay = 700;

// A grocery's year: 700 tickets a day of one to eight products, three in four from its popular
// tenth, spread over the shop's opening hours, some products at a promotional price now and then.
struct Grocery
{
    Grocery()
    {
        std::mt19937 random{20261028};
        std::uniform_int_distribution<int> basketSize(1, 8);
        std::uniform_int_distribution<int> units(1, 4);
        std::uniform_int_distribution<int> minute(8 * 60, 21 * 60);
        for (int product = 0; product < groceryProducts; ++product) {
            ids.push_back(siBenchProductId(product));
        }
        const auto firstDay = std::chrono::floor<std::chrono::days>(start);
        for (int day = 0; day < groceryDays; ++day) {
            std::vector<int> minutes(ticketsPerDay);
            std::generate(minutes.begin(), minutes.end(), [&] { return minute(random); });
            std::sort(minutes.begin(), minutes.end());
            for (const int at : minutes) {
                SiSale sale;
                sale.at = firstDay + std::chrono::days{day} + std::chrono::minutes{at} + 6h;
                const int products = basketSize(random);
                for (int line = 0; line < products; ++line) {
                    const int number = siBenchProductNumber(random, groceryProducts);
                    const int quantity = units(random);
                    const std::int64_t price = 1000 + number % 500 - (random() % 50 == 0 ? 200 : 0);
                    sale.lines.push_back({ids[static_cast<std::size_t>(number)],
                                          static_cast<double>(quantity), price * quantity});
                }
                model.learn(sale);
            }
        }
        tomorrow = readLocal(firstDay + std::chrono::days{groceryDays} + 12h, zone).day;
    }

    const FixedOffsetZone zone{-6h};
    const SiInstant start = SiInstant{std::chrono::sys_days{std::chrono::year{2025} / 12 / 1}};
    DemandModel model{start, zone};
    std::vector<std::string> ids;
    std::int64_t tomorrow = 0;
};

const Grocery &grocery()
{
    static const auto shop = std::make_unique<Grocery>();
    return *shop;
}

void forecastEveryProduct(SiForecaster &forecaster, const Grocery &shop)
{
    for (const std::string &productId : shop.ids) {
        benchmark::DoNotOptimize(forecaster.forecast(productId, shop.tomorrow));
    }
}

// Every product's forecast for tomorrow from a forecaster that remembers nothing yet.
void forecastCatalogueCold(benchmark::State &state)
{
    const Grocery &shop = grocery();
    for (auto _ : state) {
        SiForecaster forecaster(shop.model);
        forecastEveryProduct(forecaster, shop);
    }
}
BENCHMARK(forecastCatalogueCold)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same once every fit is remembered.
void forecastCatalogueMemoised(benchmark::State &state)
{
    const Grocery &shop = grocery();
    SiForecaster forecaster(shop.model);
    forecastEveryProduct(forecaster, shop);
    for (auto _ : state) {
        forecastEveryProduct(forecaster, shop);
    }
}
BENCHMARK(forecastCatalogueMemoised)->Unit(benchmark::kMillisecond)->Iterations(50);

// The first calibration of a day, for a week's horizon, from a forecaster that remembers nothing.
void firstCalibrationOfADay(benchmark::State &state)
{
    const Grocery &shop = grocery();
    for (auto _ : state) {
        SiForecaster forecaster(shop.model);
        benchmark::DoNotOptimize(forecaster.calibrate(shop.tomorrow, SiForecaster::horizonBucket(7), 0.9));
    }
}
BENCHMARK(firstCalibrationOfADay)->Unit(benchmark::kMillisecond)->Iterations(5);

// The next day's first calibration, after a day of calibrating: the older windows' scores stay.
void nextDaysFirstCalibration(benchmark::State &state)
{
    const Grocery &shop = grocery();
    for (auto _ : state) {
        state.PauseTiming();
        SiForecaster forecaster(shop.model);
        forecaster.calibrate(shop.tomorrow - 1, SiForecaster::horizonBucket(7), 0.9);
        state.ResumeTiming();
        benchmark::DoNotOptimize(forecaster.calibrate(shop.tomorrow, SiForecaster::horizonBucket(7), 0.9));
    }
}
BENCHMARK(nextDaysFirstCalibration)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
