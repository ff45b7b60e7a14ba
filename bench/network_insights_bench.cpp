/*
 * Times the findings a store draws from a network shop held in memory, first as a whole and then
 * for the weather's part alone, cut into slices. NetworkShop does the setup for both: migrations,
 * then the fill, then the load. The sliced run also reports its longest single slice, since that
 * is how long one turn of an event loop would be held.
 */
#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/intelligence/si_network_insights.h"
#include "data/promotions/promotion_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/timestamp.h"
#include "domain/base/ulid.h"
#include "si_bench_shop.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace std::chrono_literals;

const Timestamp networkNow = siBenchNow();

// The network shop in memory, its engine loaded.
struct NetworkShop
{
    // The members below are built in their order of declaration before this body runs, so `ids`
    // and `store` can take the clock and the database; reordering them would hand over objects not
    // yet built. The tables must exist before the fill, and the rows before the load.
    NetworkShop()
    {
        StockSqlite(database.connection(), clock, ids).migrate();
        PromotionRepository(database.connection(), std::nullopt, std::nullopt, clock).migrate();
        const SiDecisionRepository decisions(database);
        siBenchFillNetworkShop(database.connection(), networkNow);
        store.load(QStringLiteral("MXN"));
    }

    AppDatabase database = AppDatabase::inMemory();
    const SiBenchClock clock{networkNow};
    SecureRandomSource random;
    UlidGenerator ids{clock, random};
    SalesIntelligenceStore store{database, clock, std::make_unique<FixedOffsetZone>(-6h)};
};

void networkInsightsOf400Days(benchmark::State &state)
{
    NetworkShop shop;
    SalesIntelligenceStore &store = shop.store;
    std::size_t found = 0;
    std::size_t weather = 0;
    for (auto _ : state) {
        const std::vector<SiInsight> insights = store.networkInsights(networkNow, {}, {});
        found = insights.size();
        // This count is part of the timed pass, one walk over the findings.
        weather = static_cast<std::size_t>(
            std::count_if(insights.begin(), insights.end(), [](const SiInsight &insight) {
                return insight.kind == InsightKind::weatherDemand;
            }));
        benchmark::DoNotOptimize(found);
    }
    state.counters["findings"] = static_cast<double>(found);
    state.counters["weather"] = static_cast<double>(weather);
}
BENCHMARK(networkInsightsOf400Days)->Unit(benchmark::kMillisecond)->Iterations(5);

// The weather's part of the same shop in the slices a gathering runs one per turn of the event loop:
// the longest slice, and the whole part's time spent reading the history and going through products.
void weatherPartInSlices(benchmark::State &state)
{
    NetworkShop shop;
    SalesIntelligenceStore &store = shop.store;
    const std::vector<SiProduct> view = store.products();
    // Not reset between passes, so it is the worst slice of all five, while `slices` and `weather`
    // describe the last pass alone.
    double longest = 0.0;
    std::size_t slices = 0;
    std::size_t weather = 0;
    for (auto _ : state) {
        // A pass keeps its progress from slice to slice, so each iteration needs a new one.
        const std::unique_ptr<SiNetworkPass> pass = store.networkPass(networkNow, view, {});
        std::vector<SiInsight> found;
        slices = 0;
        bool more = true;
        while (more) {
            const auto start = std::chrono::steady_clock::now();
            // The call that returns false is timed and counted as well.
            more = pass->weatherSlice(found);
            longest = std::max(
                longest,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ++slices;
        }
        weather = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["longest_slice_ms"] = longest;
    state.counters["slices"] = static_cast<double>(slices);
    state.counters["weather"] = static_cast<double>(weather);
}
BENCHMARK(weatherPartInSlices)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
