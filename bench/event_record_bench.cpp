// Recording a sale with its local projection on a file database in WAL mode.
#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/sync/sync_client.h"
#include "data/sync/sync_queue.h"
#include "domain/clock.h"
#include "domain/random_source.h"
#include "domain/ulid.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

namespace {

constexpr int productCount = 1000;
constexpr int linesPerSale = 3;

// Recording never pushes; a client that is never called is enough.
class UnusedClient final : public SyncClient
{
public:
    QCoro::Task<PushResult> push(std::vector<Event>) override { co_return PushResult{}; }
};

void seedCatalogue(SQLite::Database &db)
{
    db.exec("BEGIN");
    SQLite::Statement product(db,
                              "INSERT INTO products (id, code, description, normalized_description, price, "
                              "cost, updated_at) VALUES (?, ?, 'Producto', 'producto', 2000, 1500, "
                              "'2025-01-01T00:00:00.000Z')");
    SQLite::Statement stock(db, "INSERT INTO stock (product_id, quantity) VALUES (?, 1000000)");
    for (int index = 0; index < productCount; ++index) {
        const std::string id = "p" + std::to_string(index);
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
        lines.push_back(
            Json{{"productId", "p" + std::to_string((saleNumber * linesPerSale + line) % productCount)},
                 {"description", "Refresco de cola 600 ml"},
                 {"quantity", 2.0},
                 {"unitPrice", 2000},
                 {"amount", 4000}});
    }
    return Json{{"receiptNumber", "A1-" + std::to_string(saleNumber)},
                {"lines", lines},
                {"total", 12000},
                {"payments", Json::array({Json{{"method", "cash"}, {"amount", 12000}, {"fee", 0}}})}};
}

// Each record commits on its own (a sale at the counter); with a batch size above 1 a caller's
// transaction holds that many records (an import), and each record is a savepoint inside it.
void recordSales(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::open(dir.filePath(QStringLiteral("caja.db")));
    SQLite::Database &db = database.connection();
    seedCatalogue(db);
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids(clock, random);
    EventStoreSqlite store(database, clock);
    UnusedClient client;
    SyncQueue queue(client, store, clock, ids);
    const Identity identity{QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("register"),
                            QStringLiteral("user"), QStringLiteral("A1")};

    // An offline backlog already waiting in the outbox.
    const auto backlog = static_cast<int>(state.range(0));
    for (int index = 0; index < backlog; ++index) {
        queue.record(EventType::productSaved, identity, Json{{"n", index}});
    }

    SQLite::Statement deduct(db, "UPDATE stock SET quantity = quantity - ? WHERE product_id = ?");
    const EventProjection deductStock = [&deduct](const Event &event) {
        for (const Json &line : event.payload()["lines"]) {
            deduct.bind(1, line["quantity"].get<double>());
            deduct.bind(2, line["productId"].get<std::string>());
            deduct.exec();
            deduct.reset();
        }
    };
    const auto batch = static_cast<int>(state.range(1));
    int saleNumber = 0;
    for (auto _ : state) {
        if (batch > 1 && saleNumber % batch == 0) {
            db.exec("BEGIN");
        }
        queue.record(EventType::saleRecorded, identity, salePayload(++saleNumber), deductStock);
        if (batch > 1 && saleNumber % batch == 0) {
            db.exec("COMMIT");
        }
    }
    if (batch > 1 && saleNumber % batch != 0) {
        db.exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pending"] = static_cast<double>(store.pendingCount());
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
