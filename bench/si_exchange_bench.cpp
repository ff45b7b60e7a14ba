// The synchronous slices of the sales-intelligence sequence after a pull, over a shop of 2,000
// products selling 700 three-line sales a day: each one holds the interface thread between two
// network waits. Training rows of 30 days; one history page of 500 events applied with its cursor;
// the automatic approval and the snapshot over 250 pending suggestions and 28 days of branch sales; the
// first measuring pass over a backlog of 30 approved orders, each one due, and its longest slice.
#include "bench_register.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_actions.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/intelligence/si_learning_store.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "domain/events/event.h"
#include "session/register_groups.h"

#include <QElapsedTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// Must stay above every direct index into the ids: the pending suggestions reach 249 and the
// approved orders 29 * 37 = 1073.
constexpr int productCount = 2000;
constexpr int salesPerDay = 700;
// With 700 sales a day this makes 21,000 sales, each written twice: once among the register's own
// events and once in the branch history.
constexpr int days = 30;
constexpr int pageEvents = 500;
constexpr int pendingCount = 250;

// The sale depends on the index alone, so every run writes the same shop. Stepping by 7, which
// shares no factor with 2,000, brings each product round once in 2,000 sales as a first line, and
// the offsets 0, 131 and 262 keep the three products of a sale distinct: sale 300 takes products
// 100, 231 and 362. The ids must already number productCount, as they are indexed unchecked.
Json saleOf(const std::vector<std::string> &products, int index)
{
    Json lines = Json::array();
    for (int line = 0; line < 3; ++line) {
        const std::string &id = products[static_cast<std::size_t>((index * 7 + line * 131) % productCount)];
        lines.push_back(Json{{"productId", id},
                             {"description", "Producto"},
                             {"quantity", 1 + line},
                             {"unitPrice", 2500},
                             {"unitCost", 1800},
                             {"discount", 0}});
    }
    const Json payments = Json::array({Json{{"method", index % 3 == 0 ? "card" : "cash"},
                                            {"amount", 7500},
                                            {"tendered", index % 2 == 0 ? 10000 : 20000}}});
    return Json{{"receiptNumber", "A-" + std::to_string(index)},
                {"lines", lines},
                {"payments", payments},
                {"total", 7500}};
}

struct ExchangeShop
{
    ExchangeShop()
    {
        Register &reg = *bench.reg;
        std::vector<BaseCatalogEntry> entries;
        for (int index = 0; index < productCount; ++index) {
            entries.push_back(BaseCatalogEntry{.code = QString::number(7500000 + index),
                                               .description = QStringLiteral("Leche %1").arg(index),
                                               .department = QStringLiteral("Lácteos"),
                                               .presentation = QString()});
        }
        reg.catalog().seedUnpriced(entries);
        SQLite::Database &db = reg.database().connection();
        // The catalogue gives the products their ids, so they are read back for the sales and
        // suggestions to refer to.
        SQLite::Statement ids(db, "SELECT id FROM products");
        while (ids.executeStep()) {
            products.push_back(ids.getColumn(0).getString());
        }
        // The result is dropped; what matters is that the call comes before the statements below,
        // because preparing the si_history insert needs that table to exist.
        reg.intelligence();
        const Timestamp now = reg.clock().now();
        // One transaction spans all 42,000 inserts; without it each would commit on its own and
        // building the shop would take far longer.
        SQLite::Transaction writing(db);
        SQLite::Statement own(
            db, "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id,"
                " sequence, occurred_at, payload) VALUES (?, 'sale.recorded', 'org', 'b1', 'r1',"
                " 'u', ?, ?, ?)");
        SQLite::Statement branch(
            db, "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload)"
                " VALUES (?, 'sale.recorded', 'r2', 'u', ?, ?)");
        const int sales = salesPerDay * days;
        for (int index = 0; index < sales; ++index) {
            // Multiplying before dividing keeps the days exact: sale 0 falls 30 days before now,
            // sale 700 exactly one day later and the last one 124 seconds before now. Dividing
            // first would cut the gap of about 123.4 seconds to 123 and end the sales some two and
            // a half hours early.
            const std::string at =
                now.plusSeconds(-qint64{days} * 86400 + qint64{index} * 86400 / salesPerDay)
                    .toIso()
                    .toStdString();
            const std::string payload = saleOf(products, index).dump();
            own.bind(1, "venta-" + std::to_string(index));
            own.bind(2, index + 1);
            own.bind(3, at);
            own.bind(4, payload);
            own.exec();
            own.reset();
            // The same payload and time go in as another register's sale, under an id prefix of
            // its own.
            branch.bind(1, "rama-" + std::to_string(index));
            branch.bind(2, at);
            branch.bind(3, payload);
            branch.exec();
            branch.reset();
        }
        writing.commit();
        // The source ignores what was gathered and gives the same 250 suggestions each time, on
        // 250 different products: even ones reorder 6 units, odd ones are slow stock with a
        // quantity of 0. It captures this, so the shop must neither move nor die while the
        // register can still call it.
        reg.siInsightSources().push_back([this](const SiGathering &) {
            std::vector<SiInsight> insights;
            for (int index = 0; index < pendingCount; ++index) {
                SiInsight insight;
                insight.kind = index % 2 == 0 ? InsightKind::reorder : InsightKind::slowStock;
                insight.productId = products[static_cast<std::size_t>(index)];
                insight.title = "Pide leche";
                insight.impact = 1000 + index;
                insight.reorder = SiReorder{};
                insight.reorder->quantity = index % 2 == 0 ? 6 : 0;
                insights.push_back(std::move(insight));
            }
            return insights;
        });
        // Comes after the commit and the added source, so that loading starts from the finished
        // shop.
        reg.intelligence().load(QStringLiteral("MXN"));
    }

    BenchRegister bench;
    // In whatever order the select returned them, which need not be the order of seeding.
    std::vector<std::string> products;
};

// Built on the first call and kept until the program ends, so the benchmarks share one register
// and what one of them writes is there for the next.
ExchangeShop &shop()
{
    static ExchangeShop made;
    return made;
}

// A later time at each call: the pass after a pull gathers anew, not from the memo of the last one.
QDateTime freshNow()
{
    // Static, so the count runs on from one benchmark to the next: the first call adds 301
    // seconds, the second 602, and the approval and the snapshot are not handed the same moment.
    static int calls = 0;
    ++calls;
    return shop().bench.reg->clock().now().toDateTime().toLocalTime().addSecs(qint64{calls} * 301);
}

void trainingRowsOfThirtyDays(benchmark::State &state)
{
    SalesIntelligenceStore &store = shop().bench.reg->intelligence();
    // One day more than the sales cover, so the oldest, stamped 30 days before the shop was built,
    // stays inside even though the clock may have moved on.
    const Timestamp since = shop().bench.reg->clock().now().plusDays(-days - 1);
    for (auto _ : state) {
        const SiTrainingRows rows = store.trainingRows(since);
        benchmark::DoNotOptimize(rows.rows.size());
        state.counters["rows"] = static_cast<double>(rows.rows.size());
    }
}
BENCHMARK(trainingRowsOfThirtyDays)->Unit(benchmark::kMillisecond);

void historyPageOf500Events(benchmark::State &state)
{
    Register &reg = *shop().bench.reg;
    // Part of each event id, so that pages within one run of this function do not repeat each
    // other's events.
    int page = 0;
    for (auto _ : state) {
        // Making the 500 events is kept out of the figure, which covers only applying them.
        state.PauseTiming();
        std::vector<Event> events;
        for (int index = 0; index < pageEvents; ++index) {
            const QString id = QStringLiteral("pag-%1-%2").arg(page).arg(index);
            events.push_back(Event(id, EventType::saleRecorded, QStringLiteral("org"), QStringLiteral("b1"),
                                   QStringLiteral("r3"), QStringLiteral("u"), QStringLiteral("register"),
                                   index + 1, reg.clock().now().plusSeconds(-index * 60),
                                   saleOf(shop().products, index)));
        }
        ++page;
        state.ResumeTiming();
        // The cursor names the page's last event, such as pag-0-499, and says that more pages
        // follow. Taking back() needs a page that is not empty.
        reg.intelligence().applyBackfillPage(
            events, QStringLiteral("b1"), QStringLiteral("r1"),
            Json{{"after", events.back().id().toStdString()}, {"done", false}});
    }
}
BENCHMARK(historyPageOf500Events)->Unit(benchmark::kMillisecond);

void automaticApproval(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SiActions(siActionStoresOf(*shop().bench.reg), SiRights::decide).autoApprove(freshNow()));
    }
}
BENCHMARK(automaticApproval)->Unit(benchmark::kMillisecond);

void snapshotBuilt(benchmark::State &state)
{
    for (auto _ : state) {
        const SiSnapshot snapshot =
            SiActions(siActionStoresOf(*shop().bench.reg), SiRights::decide).snapshot(freshNow());
        // Serialising the body is inside the timed part, so the figure covers the snapshot and its
        // JSON text.
        benchmark::DoNotOptimize(dumpJson(snapshot.body).size());
    }
}
BENCHMARK(snapshotBuilt)->Unit(benchmark::kMillisecond);

// Last: the approved orders it adds would count in the approval's and the snapshot's figures.
void measuringABacklogOf30Orders(benchmark::State &state)
{
    Register &reg = *shop().bench.reg;
    SQLite::Database &db = reg.database().connection();
    const Timestamp now = reg.clock().now();
    const SiDecisionRepository decisions(reg.database());
    SQLite::Statement decide(db, "INSERT INTO si_decisions (key, kind, product_id, decision, decided_at)"
                                 " VALUES (?, 'reorder', ?, 'approved', ?)");
    // Steps of 37 give 30 different products, and steps of 12 hours spread the decisions from 29
    // days to 14 and a half days before now.
    for (int index = 0; index < 30; ++index) {
        decide.bind(1, "pedido-" + std::to_string(index));
        decide.bind(2, shop().products[static_cast<std::size_t>(index * 37)]);
        decide.bind(3, now.plusSeconds(-qint64{29} * 86400 + qint64{index} * 43200).toIso().toStdString());
        decide.exec();
        decide.reset();
    }
    SiLearningStore learning(db, reg.intelligence());
    qint64 longestSlice = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Clears the last round's measurements, untimed, so that each round faces the whole
        // backlog again.
        db.exec("DELETE FROM si_measurements");
        state.ResumeTiming();
        // Measured a slice at a time, as after a pull: the catalogue, each span of sales, each decision.
        SiMeasuring measuring = learning.beginMeasuring(now);
        QElapsedTimer slice;
        // Started after beginMeasuring, whose time therefore counts in the round but not in the
        // longest slice.
        slice.start();
        for (bool left = true; left;) {
            left = learning.measureNext(measuring);
            // restart() returns the elapsed whole milliseconds and begins the next slice in one
            // step; a slice under a millisecond counts as 0. The maximum is kept across all
            // rounds.
            longestSlice = std::max(longestSlice, slice.restart());
        }
        state.counters["measured"] = static_cast<double>(measuring.due.size());
    }
    state.counters["longest_slice_ms"] = static_cast<double>(longestSlice);
}
BENCHMARK(measuringABacklogOf30Orders)->Unit(benchmark::kMillisecond);

} // namespace
