#pragma once

#include "data/events/events_types.h"
#include "data/intelligence/si_action_stores.h"
#include "domain/base/json.h"
#include "domain/events/event.h"
#include "session/register_context.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppDatabase;
class BranchRepository;
class BusinessSettingsRepository;
class CashMovementRepository;
class CashierRepository;
class CatalogSqlite;
class Clock;
class CurrencyCatalog;
class CurrencyRepository;
class CustomerRepository;
class CustomerService;
class DepartmentRepository;
class DrawerRepository;
class EventLog;
class EventProjections;
class EventStoreSqlite;
class HeldSalesRepository;
class KitRepository;
class KitService;
class PriceOverrides;
class PromotionRepository;
class PushSynchronizer;
class PurchaseOrderRepository;
class ReceiptCounterSqlite;
class SalesIntelligenceStore;
class ShiftRepository;
class SiDecisionRepository;
class SiPendingMemo;
class StepRunner;
class StockSqlite;
class SupplierRepository;
class SyncClient;
class PinHasher;
class UlidGenerator;
struct RegisterStores;

// A branch's sales as the server reports them, for the multi-branch dashboard.
using BranchSalesFetcher = std::function<QCoro::Task<std::vector<Json>>(QString branchId)>;

// One open register: it owns the connection to `caja.db` and every store that works on it. The
// stores every screen needs are built at open; the others on their first read, so that their
// tables are created only when something needs them. After `close` every store read throws
// StateError instead of reaching a closed connection. Everything here runs on the UI thread.
class Register final
{
public:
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

    // Ends the push synchronizer's status, destroys every store, then closes the database. A push
    // reply arriving later is dropped by the closed synchronizer.
    void close();
    bool isOpen() const;

    AppDatabase &database();
    EventStoreSqlite &events();
    EventLog &eventLog();
    PushSynchronizer &pushSynchronizer();
    SyncClient &syncClient() { return *_client; }
    CatalogSqlite &catalog();
    StockSqlite &stock();
    ReceiptCounterSqlite &receipts();
    const Identity &identity() const { return _identity; }
    BusinessSettingsRepository &settings();
    CashierRepository &cashiers();
    ShiftRepository &shifts();
    const Clock &clock() const { return _context.clock; }
    UlidGenerator &ids() { return _context.ids; }
    // How PINs are hashed here: a restore replays cashier events with it.
    const PinHasher &pinHasher();
    CurrencyCatalog &currencyCatalog() { return _context.currencies; }

    // Late members: each is created, with its tables, on its first read. A failure leaves it
    // unset, so the next read tries again.
    PromotionRepository &promotions();
    SiDecisionRepository &siDecisions();
    // The last pending suggestions, shared by every `SiActions` over this register.
    SiPendingMemo &siPendingMemo();
    CurrencyRepository &currencies();
    CustomerRepository &customers();
    SupplierRepository &suppliers();
    PurchaseOrderRepository &purchaseOrders();
    DepartmentRepository &departments();
    KitRepository &kits();
    BranchRepository &branches();
    HeldSalesRepository &heldSales();
    // The manual price changes of the sale in progress: written by the price change of a line, read
    // by the sale recording and by held sales, so all three see the same marks.
    PriceOverrides &priceOverrides();
    CashMovementRepository &cashMovements();
    ProductPhotos &productImages();
    bool hasProductImageStore() const { return static_cast<bool>(_context.productImages); }
    KitService &kitService();
    DrawerRepository &drawer();
    // From its creation on, every event recorded here reaches it too.
    SalesIntelligenceStore &intelligence();
    // The customer-credit service: a cash credit payment goes into the shift open at that moment.
    CustomerService &customerService();

    // Runs the long loops over many products, so they outlive the screen that started them.
    StepRunner &steps();

    // The names of all departments, in the order of their summaries.
    QStringList departmentNames();

    // Records one event of this register's identity; `project` runs in the recording's savepoint.
    Event record(EventType type, Json payload, const EventProjection &project = {});
    // The same recording as a function, for the stores that publish events.
    const EventRecorder &recorder();

    // The table recorded and pulled events go through, registered once when the register opened.
    // Reading it makes the stores pulled events write to, with their tables, so that no page's
    // savepoint holds their creation.
    EventProjections &projectionsForPull();
    // The server's view of this register (sent with a pull page) moves the local counters
    // forward, never back. A counter present but not a number throws TypeError.
    void applyServerProgress(const Json &registerProgress);

    // Set by start-up once synchronisation runs; none without a server.
    const std::optional<BranchSalesFetcher> &branchSales() const { return _branchSales; }
    void setBranchSales(std::optional<BranchSalesFetcher> fetcher) { _branchSales = std::move(fetcher); }

    // Where the pending suggestions come from, asked in this order; start-up plugs them in.
    std::vector<SiInsightSource> &siInsightSources() { return _siSources; }

private:
    RegisterStores &stores();

    RegisterContext _context;
    Identity _identity;
    std::unique_ptr<AppDatabase> _database;
    std::unique_ptr<SyncClient> _client;
    std::unique_ptr<RegisterStores> _stores;
    std::optional<BranchSalesFetcher> _branchSales;
    std::vector<SiInsightSource> _siSources;
};

// The register's customer-credit service, one per register, made on first use.
inline CustomerService &customerServiceFor(Register &reg)
{
    return reg.customerService();
}
