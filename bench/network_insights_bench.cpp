#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_decision_repository.h"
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
#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

const Timestamp networkNow = siBenchNow();

void networkInsightsOf400Days(benchmark::State &state)
{
    AppDatabase database = AppDatabase::inMemory();
    const SiBenchClock clock(networkNow);
    SecureRandomSource random;
    UlidGenerator ids(clock, random);
    StockSqlite(database.connection(), clock, ids).migrate();
    PromotionRepository(database.connection(), std::nullopt, std::nullopt, clock).migrate();
    const SiDecisionRepository decisions(database);
    SalesIntelligenceStore store(database, clock, std::make_unique<FixedOffsetZone>(-6h));
    siBenchFillNetworkShop(database.connection(), networkNow);
    store.load(QStringLiteral("MXN"));
    std::size_t found = 0;
    std::size_t weather = 0;
    for (auto _ : state) {
        const std::vector<SiInsight> insights = store.networkInsights(networkNow, {}, {});
        found = insights.size();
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

} // namespace
