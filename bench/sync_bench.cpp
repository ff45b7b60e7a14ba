#include "data/branches/branch_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/identity/credentials_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/sync/pull_appliers.h"
#include "data/sync/pull_synchronizer.h"
#include "data/sync/sync_client_http.h"
#include "data/sync/sync_queue.h"
#include "data/sync/sync_timers.h"
#include "domain/clock.h"
#include "domain/random_source.h"
#include "domain/ulid.h"
#include "support/fake_sync_server.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

namespace {

constexpr int backlog = 10000;
constexpr int productCount = 20;

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "sync_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

Identity identityOf(const char *registerId)
{
    return Identity{QStringLiteral("org"), QStringLiteral("branch-1"), QString::fromLatin1(registerId),
                    QStringLiteral("user"), QStringLiteral("A1")};
}

// One register's database with its outbox and the pull wired as the open register wires it.
struct BenchRegister
{
    explicit BenchRegister(FakeSyncServer &server, const char *registerId)
        : identity(identityOf(registerId))
        , database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , ids(clock, random)
        , events(database, clock)
        , client(SyncServerAddress::parse(server.base()), QStringLiteral("token-") + registerId, timers)
        , queue(client, events, clock, ids)
        , credentials(database.connection())
        , catalog(database.connection())
        , stock(database.connection(), clock, ids)
        , customers(database)
        , branches(database.connection())
        , pull(client, database, credentials, clock)
    {
        server.addToken(std::string("token-") + registerId, registerId);
        stock.migrate();
        customers.migrate();
        credentials.save(Credentials{QStringLiteral("token-") + registerId, identity, QStringLiteral("0")});
        routeCustomerEvents(routes, customers);
        pull.setCatalog(&catalog);
        pull.addApplier(routes.applier());
        pull.addApplier(stockPullApplier(stock, branches, identity.branchId, identity.registerId, {},
                                         queue.recorderFor(identity)));
    }

    Identity identity;
    QTemporaryDir dir;
    SystemClock clock;
    SecureRandomSource random;
    QtSyncTimers timers;
    AppDatabase database;
    UlidGenerator ids;
    EventStoreSqlite events;
    SyncClientHttp client;
    SyncQueue queue;
    CredentialsRepository credentials;
    CatalogSqlite catalog;
    StockSqlite stock;
    CustomerRepository customers;
    BranchRepository branches;
    PullEventRoutes routes;
    PullSynchronizer pull;
};

Json productPayload(int n)
{
    const std::string id = "p-" + std::to_string(n);
    return Json{{"productId", id}, {"code", "75" + std::to_string(n)}, {"description", "Producto " + id},
                {"price", 1000}, {"cost", 600}};
}

Json salePayload(int n)
{
    return Json{{"receiptNumber", "B1-" + std::to_string(n)},
                {"lines", Json::array({Json{{"productId", "p-" + std::to_string(n % productCount)}, {"quantity", 1}}})},
                {"total", 1000}};
}

void pushBacklog(benchmark::State &state)
{
    application();
    FakeSyncServer server;
    server.start();
    BenchRegister shop(server, "register-a");
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 0; n < backlog; ++n) {
            shop.queue.record(EventType::saleRecorded, shop.identity, salePayload(n));
        }
        state.ResumeTiming();
        const bool pushed = QCoro::waitFor(shop.queue.sync());
        if (!pushed || shop.events.pendingCount() != 0) {
            state.SkipWithError("the backlog did not leave");
        }
    }
    state.counters["events"] = backlog;
}
BENCHMARK(pushBacklog)->Unit(benchmark::kMillisecond)->Iterations(3);

void pullAndApplyFromAnotherRegister(benchmark::State &state)
{
    application();
    FakeSyncServer server;
    server.start();
    {
        BenchRegister other(server, "register-b");
        for (int n = 0; n < productCount; ++n) {
            other.queue.record(EventType::productSaved, other.identity, productPayload(n));
        }
        for (int n = 0; n < backlog; ++n) {
            other.queue.record(EventType::saleRecorded, other.identity, salePayload(n));
        }
        QCoro::waitFor(other.queue.sync());
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto shop = std::make_unique<BenchRegister>(server, "register-a");
        state.ResumeTiming();
        QCoro::waitFor(shop->pull.sync());
        state.PauseTiming();
        SQLite::Statement sales(shop->database.connection(),
                                "SELECT COUNT(*) FROM stock_movements WHERE type = 'sale'");
        sales.executeStep();
        if (sales.getColumn(0).getInt() != backlog || !shop->pull.lastFailures().empty()) {
            state.SkipWithError("the pulled sales were not applied once each");
        }
        shop.reset();
        state.ResumeTiming();
    }
    state.counters["events"] = backlog + productCount;
}
BENCHMARK(pullAndApplyFromAnotherRegister)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
