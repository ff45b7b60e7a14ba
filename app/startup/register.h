#pragma once

#include "data/events/events_types.h"
#include "data/sync/sync_queue.h"
#include "domain/event.h"
#include "domain/json.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppDatabase;
class CashMovementRepository;
class CatalogSqlite;
class Clock;
class CurrencyCatalog;
class CustomerRepository;
class EventStoreSqlite;
class KitRepository;
class KitService;
class ReceiptCounterSqlite;
class ShiftRepository;
class StockSqlite;
class SyncClient;
class UlidGenerator;

// What a register borrows from the application for its whole life: time, identifiers and the
// currency catalogue whose primary currency every money text reads.
struct RegisterContext
{
    const Clock &clock;
    UlidGenerator &ids;
    CurrencyCatalog &currencies;
};

// Applies one event pulled from the server to this register's tables.
using PullApplier = std::function<void(const Event &)>;
// A branch's sales as the server reports them, for the multi-branch dashboard.
using BranchSalesFetcher = std::function<QCoro::Task<std::vector<Json>>(QString branchId)>;

// One open register: it owns the connection to `caja.db` and every store that works on it. The
// stores every screen needs are built at open; the others on their first read, so that their
// tables are created only when something needs them. Everything here runs on the UI thread.
class Register final
{
public:
    // The event contract this build writes and under which refusals are stamped.
    static constexpr const char *contractVersion = "0.5.1";

    // Opens (creating when missing) the database at `databasePath`, builds the register over it,
    // then purges long-acknowledged events, revives refusals of older contracts and completes
    // legacy shift closes. Any failure propagates; nothing is retried.
    static std::unique_ptr<Register> open(const QString &databasePath, std::unique_ptr<SyncClient> client,
                                          const Identity &identity, RegisterContext context);
    // Builds the eager members over an open database, without the housekeeping of `open`.
    Register(std::unique_ptr<SyncClient> client, AppDatabase database, Identity identity,
             RegisterContext context);
    ~Register();
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    // Ends the queue's status and closes the database. The register must not be used afterwards;
    // a push reply arriving later is dropped by the closed queue.
    void close();
    bool isOpen() const;

    AppDatabase &database() { return *_database; }
    EventStoreSqlite &events() { return *_events; }
    SyncQueue &queue() { return *_queue; }
    SyncClient &syncClient() { return *_client; }
    CatalogSqlite &catalog() { return *_catalog; }
    StockSqlite &stock() { return *_stock; }
    ReceiptCounterSqlite &receipts() { return *_receipts; }
    const Identity &identity() const { return _identity; }
    ShiftRepository &shifts() { return *_shifts; }
    const Clock &clock() const { return _context.clock; }
    UlidGenerator &ids() { return _context.ids; }
    CurrencyCatalog &currencies() { return _context.currencies; }

    CustomerRepository &customers();
    KitRepository &kits();
    KitService &kitService();
    CashMovementRepository &cashMovements();

    // Records one event of this register's identity; `project` runs in the recording's savepoint.
    Event record(EventType type, Json payload, const EventProjection &project = {});
    // The same recording as a function, for the stores that publish events.
    const EventRecorder &recorder() const { return _record; }

    // The appliers of pulled events, in order, built anew at every call; reading them creates the
    // late members they write to.
    std::vector<PullApplier> pullAppliers();
    // The server's view of this register (sent with a pull page) moves the local counters
    // forward, never back. A counter present but not a number throws TypeError.
    void applyServerProgress(const Json &registerProgress);

    // Set by start-up once synchronisation runs; none without a server.
    const std::optional<BranchSalesFetcher> &branchSales() const { return _branchSales; }
    void setBranchSales(std::optional<BranchSalesFetcher> fetcher) { _branchSales = std::move(fetcher); }

private:
    RegisterContext _context;
    Identity _identity;
    std::unique_ptr<AppDatabase> _database;
    std::unique_ptr<SyncClient> _client;
    std::unique_ptr<EventStoreSqlite> _events;
    std::unique_ptr<SyncQueue> _queue;
    std::unique_ptr<CatalogSqlite> _catalog;
    std::unique_ptr<StockSqlite> _stock;
    std::unique_ptr<ReceiptCounterSqlite> _receipts;
    EventRecorder _record;
    std::unique_ptr<ShiftRepository> _shifts;
    std::optional<BranchSalesFetcher> _branchSales;

    std::unique_ptr<CustomerRepository> _customers;
    std::unique_ptr<KitRepository> _kits;
    std::unique_ptr<KitService> _kitService;
    std::unique_ptr<CashMovementRepository> _cashMovements;
};
