// Recording a sale with its local projection on a file database in WAL mode, every commit synced.
#include "data/database/app_database.h"
#include "data/database/summary_catch_up.h"
#include "data/events/event_log.h"
#include "data/events/event_store_sqlite.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "data/stock/stock_sqlite.h"
#include "data/sync/push_synchronizer.h"
#include "data/sync/sync_client.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/events/sale_recorded.h"
#include "domain/sale/cart.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int productCount = 1000;
constexpr int linesPerSale = 3;

// Recording never pushes; a client that is never called is enough.
class UnusedClient final : public SyncClient
{
public:
    QCoro::Task<PushResult> push(std::vector<Event>) override { co_return PushResult{}; }
};

// Appended rather than "p" + …: GCC 12 warns wrongly about that form at -O3.
std::string productKey(int index)
{
    return std::string("p").append(std::to_string(index % productCount));
}

void seedCatalogue(SQLite::Database &db)
{
    db.exec("BEGIN");
    SQLite::Statement product(db,
                              "INSERT INTO products (id, code, description, normalized_description, price, "
                              "cost, updated_at) VALUES (?, ?, 'Producto', 'producto', 2000, 1500, "
                              "'2025-01-01T00:00:00.000Z')");
    SQLite::Statement stock(db, "INSERT INTO stock (product_id, quantity) VALUES (?, 1000000)");
    for (int index = 0; index < productCount; ++index) {
        const std::string id = productKey(index);
        product.bind(1, id);
        product.bind(2, std::to_string(7500000 + index));
        product.exec();
        product.reset();
        stock.bind(1, id);
        stock.exec();
        stock.reset();
    }
    db.exec("COMMIT");
}

Json salePayload(int saleNumber)
{
    Json lines = Json::array();
    for (int line = 0; line < linesPerSale; ++line) {
        lines.push_back(Json{{"productId", productKey(saleNumber * linesPerSale + line)},
                             {"description", "Refresco de cola 600 ml"},
                             {"quantity", 2.0},
                             {"unitPrice", 2000},
                             {"amount", 4000}});
    }
    return Json{{"receiptNumber", std::string("A1-").append(std::to_string(saleNumber))},
                {"lines", lines},
                {"total", 12000},
                {"payments", Json::array({Json{{"method", "cash"}, {"amount", 12000}, {"fee", 0}}})}};
}

// The register's database with its catalogue, stock and outbox, as a sale at the counter finds them.
class Counter final
{
public:
    explicit Counter(int backlog)
        : _database(AppDatabase::open(_dir.filePath(QStringLiteral("caja.db"))))
        , _ids(_clock, _random)
        , _store(_database, _clock)
        , _log(_store, _clock, _ids)
        , _push(_client, _log, _clock)
        , _stock(_database.connection(), _clock, _ids)
    {
        _stock.migrate();
        seedCatalogue(db());
        // An offline backlog already waiting in the outbox, written in one commit.
        SQLite::Transaction filling(db());
        for (int index = 0; index < backlog; ++index) {
            _log.record(EventType::productSaved, identity, Json{{"n", index}});
        }
        filling.commit();
    }

    SQLite::Database &db() { return _database.connection(); }
    AppDatabase &database() { return _database; }
    StockSqlite &stock() { return _stock; }

    // One sale at the counter: its receipt number drawn and the sale recorded in one commit.
    QString recordSale(ReceiptCounterSqlite &receipts, int saleNumber, const EventProjection &project)
    {
        SQLite::Transaction sale(db());
        QString number = receipts.next();
        Json payload = salePayload(saleNumber);
        payload["receiptNumber"] = number.toStdString();
        _log.record(EventType::saleRecorded, identity, std::move(payload), project);
        sale.commit();
        return number;
    }
    qint64 pending() { return _store.pendingCount(); }

    // Each record commits on its own (a sale at the counter); with a batch size above 1 a caller's
    // transaction holds that many records (an import), and each record is a savepoint inside it.
    void recordSales(benchmark::State &state, int batch, const EventProjection &project)
    {
        int saleNumber = 0;
        for (auto _ : state) {
            if (batch > 1 && saleNumber % batch == 0) {
                db().exec("BEGIN");
            }
            _log.record(EventType::saleRecorded, identity, salePayload(++saleNumber), project);
            if (batch > 1 && saleNumber % batch == 0) {
                db().exec("COMMIT");
            }
        }
        if (batch > 1 && saleNumber % batch != 0) {
            db().exec("COMMIT");
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["pending"] = static_cast<double>(pending());
    }

private:
    inline static const Identity identity{QStringLiteral("org"), QStringLiteral("branch"),
                                          QStringLiteral("register"), QStringLiteral("user"),
                                          QStringLiteral("A1")};

    QTemporaryDir _dir;
    AppDatabase _database;
    SystemClock _clock;
    SecureRandomSource _random;
    UlidGenerator _ids;
    EventStoreSqlite _store;
    UnusedClient _client;
    EventLog _log;
    // Announces the status after each recording, as in the open register.
    PushSynchronizer _push;
    StockSqlite _stock;
};

// The projection is one cached UPDATE per line: the cost of recording itself.
void recordSales(benchmark::State &state)
{
    Counter counter(static_cast<int>(state.range(0)));
    SQLite::Statement deduct(counter.db(), "UPDATE stock SET quantity = quantity - ? WHERE product_id = ?");
    const EventProjection deductStock = [&deduct](const Event &event) {
        for (const SaleRecordedLine &line : SaleRecorded::fromJson(event.payload()).lines()) {
            deduct.bind(1, line.quantity);
            deduct.bind(2, line.productId.value_or(QString()).toStdString());
            deduct.exec();
            deduct.reset();
        }
    };
    counter.recordSales(state, static_cast<int>(state.range(1)), deductStock);
}

// The stock store's one sale road: quantity, lots, a kardex row per line and the event's mark.
EventProjection stockDeductionOf(StockSqlite &stock)
{
    return [&stock](const Event &event) {
        stock.applySale(event, true, [](const QString &productId) {
            return std::vector<ProductQuantity>{{productId, 1}};
        });
    };
}

void recordSalesWithStock(benchmark::State &state)
{
    Counter counter(static_cast<int>(state.range(0)));
    counter.recordSales(state, static_cast<int>(state.range(1)), stockDeductionOf(counter.stock()));
}

double percentile(std::vector<double> &sorted, double fraction)
{
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

// A sale as the register records it: number drawn, sale and stock projection in one synced commit.
// The latency of each sale, median and 99th percentile, in microseconds; apart, what follows its
// commit (the log's copy into the file when owed, the summaries, the learning history), as the
// register runs it once the event loop turns.
void recordSaleLatency(benchmark::State &state)
{
    Counter counter(static_cast<int>(state.range(0)));
    ReceiptCounterSqlite receipts = ReceiptCounterSqlite::open(counter.db(), QStringLiteral("A1"));
    const EventProjection deductStock = stockDeductionOf(counter.stock());
    std::vector<double> micros;
    std::vector<double> afterMicros;
    // Kept, as the open register keeps it: its statements are prepared once.
    SummaryCatchUp summaries(counter.db());
    int saleNumber = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(counter.recordSale(receipts, ++saleNumber, deductStock));
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        const auto after = std::chrono::steady_clock::now();
        counter.database().checkpointIfDue();
        summaries.catchUp();
        afterMicros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - after).count());
        state.ResumeTiming();
    }
    std::sort(micros.begin(), micros.end());
    std::sort(afterMicros.begin(), afterMicros.end());
    state.SetItemsProcessed(state.iterations());
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["after_p50_us"] = percentile(afterMicros, 0.50);
    state.counters["after_p99_us"] = percentile(afterMicros, 0.99);
}

} // namespace

BENCHMARK(recordSales)
    ->ArgNames({"backlog", "batch"})
    ->Args({0, 1})
    ->Args({50000, 1})
    ->Args({0, 100})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK(recordSaleLatency)
    ->ArgName("backlog")
    ->Arg(0)
    ->Arg(50000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(3.0);

BENCHMARK(recordSalesWithStock)
    ->ArgNames({"backlog", "batch"})
    ->Args({0, 1})
    ->Args({50000, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);
