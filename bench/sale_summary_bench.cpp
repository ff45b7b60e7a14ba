// What the sales summary's triggers add to recording one sale: a sale of 8 lines inserted into
// the log of a file database in WAL mode, each in its own commit, synced as at the counter, with
// the summary's triggers in place (the sale's row alone, or with its lines and payments) and with
// them set aside.
#include "data/database/app_database.h"
#include "domain/base/json.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr int summaryLinesPerSale = 8;

std::string summaryBenchPayload(int saleNumber)
{
    Json lines = Json::array();
    for (int line = 0; line < summaryLinesPerSale; ++line) {
        lines.push_back(Json{{"productId", std::string("p").append(std::to_string(saleNumber + line))},
                             {"description", "Refresco de cola 600 ml"},
                             {"quantity", 1.0 + line % 3},
                             {"unitPrice", 2000},
                             {"unitCost", 1300},
                             {"discount", 0}});
    }
    return dumpJson(Json{{"receiptNumber", std::string("A1-").append(std::to_string(saleNumber))},
                         {"lines", lines},
                         {"payments", Json::array({Json{{"method", "cash"}, {"amount", 24000}}})},
                         {"total", 24000},
                         {"cashierName", "Ana"}});
}

// The summary's triggers set aside or kept: argument 0 drops them all, 1 keeps the sale's row,
// 2 keeps its lines and payments too.
void recordSaleRow(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::open(dir.filePath(QStringLiteral("caja.db")));
    SQLite::Database &db = database.connection();
    // Both tables' rows: the sale's own event and its copy in the sales history.
    for (const char *table : {"events", "si_history"}) {
        for (const char *when : {"_in", "_changed", "_out"}) {
            if (state.range(0) < 1) {
                db.exec(std::string("DROP TRIGGER IF EXISTS sale_summaries_") + table + when);
            }
            if (state.range(0) < 2) {
                db.exec(std::string("DROP TRIGGER IF EXISTS sale_parts_") + table + when);
            }
        }
    }
    SQLite::Statement insert(db,
                             "INSERT INTO events (id, type, organization_id, branch_id, register_id, "
                             "user_id, sequence, occurred_at, payload) VALUES (?, 'sale.recorded', 'org', "
                             "'b1', 'r1', 'u', ?, '2026-03-30T10:00:00.000Z', ?)");
    int saleNumber = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string payload = summaryBenchPayload(++saleNumber);
        state.ResumeTiming();
        SQLite::Transaction sale(db);
        insert.bind(1, std::string("s").append(std::to_string(saleNumber)));
        insert.bind(2, saleNumber);
        insert.bind(3, payload);
        insert.exec();
        insert.reset();
        sale.commit();
    }
    state.counters["summaryRows"] =
        static_cast<double>(db.execAndGet("SELECT count(*) FROM sale_summaries").getInt64());
    state.counters["lineRows"] =
        static_cast<double>(db.execAndGet("SELECT count(*) FROM sale_line_summaries").getInt64());
}
BENCHMARK(recordSaleRow)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
