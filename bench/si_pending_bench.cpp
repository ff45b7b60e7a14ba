// The pending suggestions of a grocery of 10,000 priced products with 56 days of 700 sales, on the
// register's own sources: the day's first gathering (the catalogue view, the engine's findings, the
// operational ones and the store's detectors, then keys, decided keys, the learner from 2,000
// decisions and ranking) and a read from the register's memo, which is what the badge, the screens
// and their redraws do. The store learns its history before the rounds, as it does once per run.
#include "bench_register.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_actions.h"
#include "data/intelligence/si_pending_memo.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "session/register_groups.h"
#include "session/si_insight_sources.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int productCount = 10000;
constexpr int decisionCount = 2000;
constexpr int historyDays = 56;
constexpr int salesPerDay = 700;

// Prices from $5.00 to $14.75, costs at 70 %, one product in fifty bought above its price; stock
// from 0 to 39 units.
void priceCatalogue(SQLite::Database &db)
{
    db.exec("UPDATE products SET price = 500 + (rowid % 40) * 250,"
            " cost = CASE WHEN rowid % 50 = 0 THEN 1600 ELSE (500 + (rowid % 40) * 250) * 7 / 10 END");
    db.exec("INSERT INTO stock (product_id, quantity) SELECT id, rowid % 40 FROM products");
}

// Sales of one to eight products, nine in ten from the best-selling tenth of the catalogue.
void sellFor56Days(SQLite::Database &db, const std::vector<std::string> &productIds, const Timestamp &now)
{
    std::mt19937 random(7);
    const auto pick = [&](std::uint32_t draw) {
        const std::size_t range = draw % 10 == 0 ? productIds.size() : productIds.size() / 10;
        return productIds[draw / 10 % range];
    };
    SQLite::Statement history(db, "INSERT INTO si_history (id, type, register_id, user_id, occurred_at,"
                                  " payload) VALUES (?, 'sale.recorded', 'r2', 'u1', ?, ?)");
    const qint64 span = qint64{historyDays} * 86400 * 1000000;
    const int sales = historyDays * salesPerDay;
    for (int sale = 0; sale < sales; ++sale) {
        Json lines = Json::array();
        for (int line = 1 + static_cast<int>(random() % 8); line > 0; --line) {
            lines.push_back(Json{{"productId", pick(random())}, {"quantity", 1}, {"unitPrice", 1000}});
        }
        history.bind(1, "sale" + std::to_string(sale));
        history.bind(2, now.plusMicros(-span + span / sales * sale).toIso().toStdString());
        history.bind(3, Json{{"lines", std::move(lines)}}.dump());
        history.exec();
        history.reset();
    }
}

struct SuggestionsRegister
{
    SuggestionsRegister()
    {
        Register &reg = *bench.reg;
        std::vector<BaseCatalogEntry> entries;
        entries.reserve(productCount);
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
        priceCatalogue(db);
        reg.intelligence();
        SQLite::Transaction sales(db);
        sellFor56Days(db, productIds, reg.clock().now());
        sales.commit();
        reg.siInsightSources() = siInsightSourcesOf(reg);
        reg.intelligence().load(QStringLiteral("MXN"));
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

// Where a gathering's time goes: the catalogue view, the engine's findings over it, and the
// operational findings with the store's detectors.
void gatheringParts(benchmark::State &state)
{
    SuggestionsRegister &suggestions = shop();
    SalesIntelligenceStore &store = suggestions.bench.reg->intelligence();
    const Timestamp now = suggestions.bench.reg->clock().now();
    const SiNameOf nameOf = [](const std::string &id) { return id; };
    const std::vector<SiProduct> products = store.products();
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            benchmark::DoNotOptimize(store.products().size());
            break;
        case 1:
            benchmark::DoNotOptimize(store.engine().insights(products, siInstantOf(now), nameOf).size());
            break;
        default:
            benchmark::DoNotOptimize(store.operationalInsights(now).size()
                                     + store.moreInsights(now, products).size());
        }
    }
}
BENCHMARK(gatheringParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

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
