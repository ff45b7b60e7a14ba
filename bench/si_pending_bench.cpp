// The pending suggestions over a catalogue of 10,000 products with one finding each: the day's
// first gathering (keys, decided keys, the learner from half a year of decisions, ranking) and a
// read from the register's memo, which is what the badge, the screens and their redraws do.
#include "bench_register.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/intelligence/si_actions.h"
#include "data/intelligence/si_pending_memo.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "session/register_groups.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

constexpr int productCount = 10000;
constexpr int decisionCount = 2000;

struct SuggestionsRegister
{
    SuggestionsRegister()
    {
        Register &reg = *bench.reg;
        std::vector<BaseCatalogEntry> entries;
        for (int index = 0; index < productCount; ++index) {
            entries.push_back(BaseCatalogEntry{.code = QString::number(7500000 + index),
                                               .description = QStringLiteral("Producto %1").arg(index),
                                               .department = QStringLiteral("Abarrotes"),
                                               .presentation = QString()});
        }
        reg.catalog().seedUnpriced(entries);
        SQLite::Statement ids(reg.database().connection(), "SELECT id FROM products");
        while (ids.executeStep()) {
            productIds.push_back(ids.getColumn(0).getString());
        }
        SQLite::Database &db = reg.database().connection();
        reg.siDecisions();
        SQLite::Transaction transaction(db);
        SQLite::Statement decision(db,
                                   "INSERT INTO si_decisions (key, kind, product_id, decision, decided_at, "
                                   "insight) VALUES (?, 'reorder', ?, ?, ?, 'reorder')");
        const QString now = reg.clock().now().plusDays(-30).toIso();
        for (int index = 0; index < decisionCount; ++index) {
            const std::string id = productIds[static_cast<size_t>(index)];
            decision.bind(1, "old:" + id);
            decision.bind(2, id);
            decision.bind(3, index % 3 == 0 ? "dismissed" : "approved");
            decision.bind(4, now.toStdString());
            decision.exec();
            decision.reset();
        }
        transaction.commit();
        // One finding per product that names it, the way the engine's texts do.
        reg.siInsightSources().push_back([this](const SiGathering &gathering) {
            std::vector<SiInsight> insights;
            insights.reserve(productIds.size());
            for (size_t index = 0; index < productIds.size(); ++index) {
                SiInsight insight;
                insight.kind = index % 2 == 0 ? InsightKind::reorder : InsightKind::slowStock;
                insight.productId = productIds[index];
                insight.title = "Pide " + gathering.nameOf(productIds[index]);
                insight.impact = static_cast<std::int64_t>(index * 37 % 100000);
                insight.reorder = SiReorder{};
                insight.reorder->quantity = index % 2 == 0 ? 6 : 0;
                insights.push_back(std::move(insight));
            }
            return insights;
        });
    }

    BenchRegister bench;
    std::vector<std::string> productIds;
};

SuggestionsRegister &shop()
{
    static SuggestionsRegister instance;
    return instance;
}

void firstGathering(benchmark::State &state)
{
    SuggestionsRegister &suggestions = shop();
    SiActions actions(siActionStoresOf(*suggestions.bench.reg), SiRights::decide);
    QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        // Each round starts past the memo's lifetime, so it gathers.
        now = now.addSecs(SiPendingMemo::lifetimeSeconds);
        benchmark::DoNotOptimize(actions.pendingCached(now)->size());
    }
}
BENCHMARK(firstGathering)->Unit(benchmark::kMillisecond)->Iterations(5);

void memoHit(benchmark::State &state)
{
    SuggestionsRegister &suggestions = shop();
    SiActions actions(siActionStoresOf(*suggestions.bench.reg), SiRights::decide);
    const QDateTime now = QDateTime::currentDateTime().addDays(1);
    actions.pendingCached(now);
    for (auto _ : state) {
        benchmark::DoNotOptimize(actions.pendingCached(now)->size());
    }
}
BENCHMARK(memoHit)->Unit(benchmark::kMicrosecond);

} // namespace
