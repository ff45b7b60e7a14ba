/*
 * Sets up a register's sync parts by hand, without the register class, so tests can drive the
 * outbox and the pull separately against a fake server. Local events enter through the log, the
 * push side reads from that log, and the pull side is given the log's projections. The stores
 * share one database connection, and the cursor is kept with the credentials. Tables are migrated
 * and credentials saved before the event routes are set.
 */
#pragma once

#include "data/branches/branch_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/events/event_store_sqlite.h"
#include "data/events/store_projections.h"
#include "data/identity/credentials_repository.h"
#include "data/kits/kit_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/sync/pull_synchronizer.h"
#include "data/sync/push_synchronizer.h"
#include "data/sync/sync_client_http.h"
#include "domain/base/ulid.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"

#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

inline Identity registerIdentity(const QString &registerId, const QString &prefix)
{
    return Identity{QStringLiteral("org"), QStringLiteral("branch-1"), registerId, QStringLiteral("user"),
                    prefix};
}

// One register of the branch with its own database, talking to the fake server: outbox, pull,
// catalogue, stock and customers wired the way the open register wires them.
struct SyncTestRegister
{
    // The seed feeds the random source behind the ids, so a test with several registers can give
    // each its own sequence.
    SyncTestRegister(FakeSyncServer &server, const QString &registerId, const QString &prefix, quint64 seed)
        : identity(registerIdentity(registerId, prefix))
        , random(seed)
        , database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , ids(clock, random)
        , events(database, clock)
        , client(SyncServerAddress::parse(server.base()), QStringLiteral("token-") + registerId, timers)
        , log(events, clock, ids)
        , queue(client, log, clock)
        , credentials(database.connection())
        , catalog(database.connection())
        , stock(database.connection(), clock, ids)
        , customers(database)
        , kits(database.connection())
        , branches(database.connection())
        , pull(client, database, credentials, clock)
    {
        // The same token is used in three places: here, in the client and in the saved
        // credentials. For "register-1" it is "token-register-1", and a change to one must be made
        // in all.
        server.addToken(("token-" + registerId).toStdString(), registerId.toStdString());
        stock.migrate();
        customers.migrate();
        kits.migrate();
        credentials.save(Credentials{QStringLiteral("token-") + registerId, identity, QStringLiteral("0")});
        // The routes reach the stores through lambdas holding this object's address, so it must
        // stay where it was built.
        routeCatalogEvents(log.projections(), [this]() -> CatalogSqlite & { return catalog; });
        routeCustomerEvents(log.projections(), [this]() -> CustomerRepository & { return customers; });
        routeStockEvents(
            log.projections(),
            {[this]() -> StockSqlite & { return stock; }, [this]() -> BranchRepository & { return branches; },
             [this]() -> CatalogSqlite & { return catalog; }, [this]() -> KitRepository & { return kits; }},
            StockRouteContext{identity.branchId, identity.registerId, {}, log.recorderFor(identity)});
        // Passed by address, so the routes registered above serve the pull as well; log is
        // declared before pull and therefore outlives it.
        pull.setProjections(&log.projections());
    }

    // The description is built from the code, so "7501" gives "Producto 7501"; price and cost are
    // the same for every product.
    Event recordProduct(const QString &productId, const QString &code)
    {
        const Json payload{{"productId", productId.toStdString()},
                           {"code", code.toStdString()},
                           {"description", "Producto " + code.toStdString()},
                           {"price", 1000},
                           {"cost", 600}};
        return log.record(EventType::productSaved, identity, payload,
                          [this](const Event &event) { catalog.applyProductEvent(event); });
    }

    // Records a sale of one line whose total is 1000 whatever the quantity, so it suits checks on
    // stock and delivery rather than on amounts. Unlike recordProduct, it passes no projection of
    // its own.
    Event recordSale(const QString &productId, double quantity, const QString &receiptNumber)
    {
        const Json payload{
            {"receiptNumber", receiptNumber.toStdString()},
            {"lines", Json::array({Json{{"productId", productId.toStdString()}, {"quantity", quantity}}})},
            {"total", 1000}};
        return log.record(EventType::saleRecorded, identity, payload);
    }

    // Read from the database on each call, so it shows what a pull has stored; it is "0" until
    // something moves it.
    QString cursor() { return credentials.read()->pullCursor; }

    // Gives 0 when the query has no row, so a 0 alone does not tell a missing row from a stored
    // zero.
    qint64 scalar(const std::string &sql)
    {
        SQLite::Statement query(database.connection(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : 0;
    }

    Identity identity;
    // Members are built in the order declared here: the folder comes before the database opened in
    // it, and the database before the stores using its connection.
    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    FakeTimerFactory timers;
    AppDatabase database;
    UlidGenerator ids;
    EventStoreSqlite events;
    SyncClientHttp client;
    EventLog log;
    PushSynchronizer queue;
    CredentialsRepository credentials;
    CatalogSqlite catalog;
    StockSqlite stock;
    CustomerRepository customers;
    KitRepository kits;
    BranchRepository branches;
    PullSynchronizer pull;
};
