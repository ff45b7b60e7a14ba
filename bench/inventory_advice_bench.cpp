/*
 * Times inventory advice and signal detection over a synthetic shop that is built once, on first
 * use, and shared by the benchmarks. Its constructor feeds a year of tickets to the engine, then
 * lays out the catalogue those tickets refer to. Each benchmark asks that same engine about the
 * catalogue at one fixed moment, so what the engine remembers carries over from one benchmark to
 * the next. Warming passes and the cold run's invalidation stay outside the measured time.
 */
#include "intelligence/inventory_intelligence.h"
#include "intelligence/sales_intelligence.h"
#include "intelligence/si_product.h"
#include "intelligence/si_sale.h"
#include "intelligence/signal_detector.h"
#include "si_bench_shop.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <random>

namespace {

using namespace std::chrono_literals;

constexpr int catalogueSize = 10000;
constexpr int historyDays = 365;
constexpr int ticketsPerDay = 700;

const char *const departments[] = {"Pan",     "Lacteos", "Frutas",   "Abarrotes",
                                   "Bebidas", "Botanas", "Limpieza", "Carnes"};

// A synthetic grocery: 10,000 products, a year of 700 tickets a day of one to eight products, most
// of them from the popular tenth of the catalogue, and a catalogue with stock, lots and receipts.
struct Grocery
{
    // The seed is fixed and both loops draw from the one generator, so adding or reordering a draw
    // changes the data that follows it.
    Grocery()
    {
        std::mt19937 random{20261216};
        std::uniform_int_distribution<int> basket(1, 8);
        std::uniform_int_distribution<int> units(1, 3);
        // Cast to microseconds before dividing, as 24h / 700 in whole hours would be zero. Tickets
        // end up about 123.4 seconds apart, and the last of the year falls some two minutes before
        // now.
        const auto spacing = std::chrono::duration_cast<std::chrono::microseconds>(24h) / ticketsPerDay;
        const SiInstant first = now - std::chrono::days{historyDays};
        for (int day = 0; day < historyDays; ++day) {
            for (int ticket = 0; ticket < ticketsPerDay; ++ticket) {
                SiSale sale;
                sale.at = first + std::chrono::days{day} + spacing * ticket;
                const int size = basket(random);
                for (int line = 0; line < size; ++line) {
                    const int number = siBenchProductNumber(random, catalogueSize);
                    const int quantity = units(random);
                    // The third value is the amount of the whole line: three of product 1234 come
                    // to 3 * 1234 = 3702. The unit price uses the same formula as the catalogue
                    // below, which keeps sales and catalogue in agreement.
                    sale.lines.push_back({siBenchProductId(number), static_cast<double>(quantity),
                                          std::int64_t{quantity} * (1000 + number % 500)});
                }
                engine.learn(sale);
            }
        }
        std::uniform_real_distribution<double> stock(0.0, 80.0);
        for (int number = 0; number < catalogueSize; ++number) {
            SiProduct product;
            product.id = siBenchProductId(number);
            product.description = product.id;
            product.department = departments[number % std::size(departments)];
            product.price = 1000 + number % 500;
            product.cost = product.price * 7 / 10;
            product.stock = std::floor(stock(random));
            if (number % 3 == 0) {
                // One product in three gets a lot of half its stock, dated 12 to 105 hours ahead:
                // multiples of three leave at most 93 when divided by 96.
                product.lots = {{product.stock / 2.0, now + std::chrono::hours{12 + number % 96}}};
            }
            product.receipts = {{now - std::chrono::hours{24 + number % 48}, product.stock}};
            products.push_back(std::move(product));
        }
    }

    const SiInstant now = SiInstant{std::chrono::sys_days{std::chrono::year{2026} / 10 / 28}} + 18h;
    const FixedOffsetZone zone{-6h};
    // Members are initialised in the order declared, so now and zone must stay above the engine.
    // It starts 366 days back, a day before the first ticket.
    SalesIntelligence engine{now - std::chrono::days{historyDays + 1}, zone};
    std::vector<SiProduct> products;
};

Grocery &grocery()
{
    // Built by whichever benchmark asks first, before its timed loop. The reference is not const
    // because the cold run invalidates the shared forecaster.
    static Grocery shop;
    return shop;
}

// Everything the pending suggestions ask of the inventory advice, over the whole catalogue.
void adviseCatalogue(Grocery &shop)
{
    InventoryIntelligence adviser = shop.engine.inventory();
    std::size_t found = 0;
    for (const SiProduct &product : shop.products) {
        found += adviser.reorder(product, shop.now).has_value() ? 1 : 0;
    }
    // Reordering is asked product by product, while these take the whole catalogue at once.
    found += adviser.promotions(shop.products, shop.now).size();
    found += adviser.rotation(shop.products, shop.now).size();
    found += shop.engine.signalDetector().detect(shop.products, shop.now).size();
    benchmark::DoNotOptimize(found);
}

// After a void every forecast, calibration and profile is dropped: the advice starts cold.
void adviceCold(benchmark::State &state)
{
    Grocery &shop = grocery();
    for (auto _ : state) {
        state.PauseTiming();
        // Repeated in every iteration, since the pass that follows fills the forecaster again.
        shop.engine.forecaster().invalidate();
        state.ResumeTiming();
        adviseCatalogue(shop);
    }
}

void adviceWarm(benchmark::State &state)
{
    Grocery &shop = grocery();
    // An untimed pass first, so the loop does not pay for what adviceCold dropped.
    adviseCatalogue(shop);
    for (auto _ : state) {
        adviseCatalogue(shop);
    }
}

// The four parts apart, warm, to see where the time goes.
void reorderWarm(benchmark::State &state)
{
    Grocery &shop = grocery();
    adviseCatalogue(shop);
    for (auto _ : state) {
        InventoryIntelligence adviser = shop.engine.inventory();
        std::size_t found = 0;
        for (const SiProduct &product : shop.products) {
            found += adviser.reorder(product, shop.now).has_value() ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}

void promotionsWarm(benchmark::State &state)
{
    Grocery &shop = grocery();
    adviseCatalogue(shop);
    for (auto _ : state) {
        benchmark::DoNotOptimize(shop.engine.inventory().promotions(shop.products, shop.now).size());
    }
}

void rotationWarm(benchmark::State &state)
{
    Grocery &shop = grocery();
    for (auto _ : state) {
        benchmark::DoNotOptimize(shop.engine.inventory().rotation(shop.products, shop.now).size());
    }
}

void signalsWarm(benchmark::State &state)
{
    Grocery &shop = grocery();
    adviseCatalogue(shop);
    for (auto _ : state) {
        benchmark::DoNotOptimize(shop.engine.signalDetector().detect(shop.products, shop.now).size());
    }
}

} // namespace

// Benchmarks run in the order registered here, each starting from the engine as the previous one
// left it.
BENCHMARK(reorderWarm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(promotionsWarm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(rotationWarm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(signalsWarm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(adviceCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(adviceWarm)->Unit(benchmark::kMillisecond)->Iterations(5);
