#pragma once

#include "data/events/events_types.h"
#include "data/sync/pull_synchronizer.h"
#include "data/sync/sync_queue.h"
#include "domain/event.h"
#include "domain/json.h"

#include <QString>
#include <QStringList>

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
class EventStoreSqlite;
class HeldSalesRepository;
class KitRepository;
class KitService;
class PinHasher;
class PriceChangeMarks;
class ProductImageStore;
class PromotionRepository;
class PurchaseOrderRepository;
class RandomSource;
class ReceiptCounterSqlite;
class SalesIntelligenceStore;
class ShiftRepository;
class SiDecisionRepository;
class StockSqlite;
class SupplierRepository;
class SyncClient;
class UlidGenerator;

// Builds the register's photo store over its catalogue and the stored token (none without one);
// the server addresses and the data folder it needs are the application's.
using ProductImageStoreFactory =
    std::function<std::unique_ptr<ProductImageStore>(CatalogSqlite &catalog, std::optional<QString> token)>;

// What a register borrows from the application for its whole life: time, identifiers, the
// currency catalogue whose primary currency every money text reads, and the randomness of PIN
// salts.
struct RegisterContext
{
    const Clock &clock;
    UlidGenerator &ids;
    CurrencyCatalog &currencies;
    RandomSource &random;
    // None where no photo store can exist (tests, tools); reading `productImages` then throws.
    ProductImageStoreFactory productImages{};
};

// A branch's sales as the server reports them, for the multi-branch dashboard.
using BranchSalesFetcher = std::function<QCoro::Task<std::vector<Json>>(QString branchId)>;

// One open register: it owns the connection to `caja.db` and every store that works on it. The
// stores every screen needs are built at open; the others on their first read, so that their
// tables are created only when something needs them. Everything here runs on the UI thread.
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
    BusinessSettingsRepository &settings() { return *_settings; }
    CashierRepository &cashiers() { return *_cashiers; }
    ShiftRepository &shifts() { return *_shifts; }
    const Clock &clock() const { return _context.clock; }
    UlidGenerator &ids() { return _context.ids; }
    CurrencyCatalog &currencyCatalog() { return _context.currencies; }

    // Late members: each is created, with its tables, on its first read. A failure leaves it
    // unset, so the next read tries again.
    PromotionRepository &promotions();
    SiDecisionRepository &siDecisions();
    CurrencyRepository &currencies();
    CustomerRepository &customers();
    SupplierRepository &suppliers();
    PurchaseOrderRepository &purchaseOrders();
    DepartmentRepository &departments();
    KitRepository &kits();
    BranchRepository &branches();
    HeldSalesRepository &heldSales();
    CashMovementRepository &cashMovements();
    ProductImageStore &productImages();
    bool hasProductImageStore() const { return static_cast<bool>(_context.productImages); }
    KitService &kitService();
    DrawerRepository &drawer();
    // From its creation on, every event recorded here reaches it too.
    SalesIntelligenceStore &intelligence();
    // The customer-credit service: a cash credit payment goes into the shift open at that moment.
    CustomerService &customerService();

    // The names of all departments, in the order of their summaries.
    QStringList departmentNames();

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
    std::unique_ptr<PinHasher> _pinHasher;
    std::unique_ptr<BusinessSettingsRepository> _settings;
    std::unique_ptr<CashierRepository> _cashiers;
    std::unique_ptr<ShiftRepository> _shifts;
    std::optional<BranchSalesFetcher> _branchSales;

    std::unique_ptr<PromotionRepository> _promotions;
    std::unique_ptr<SiDecisionRepository> _siDecisions;
    std::unique_ptr<CurrencyRepository> _currencies;
    std::unique_ptr<CustomerRepository> _customers;
    std::unique_ptr<SupplierRepository> _suppliers;
    std::unique_ptr<PurchaseOrderRepository> _purchaseOrders;
    std::unique_ptr<DepartmentRepository> _departments;
    std::unique_ptr<KitRepository> _kits;
    std::unique_ptr<BranchRepository> _branches;
    std::unique_ptr<PriceChangeMarks> _priceChangeMarks;
    std::unique_ptr<HeldSalesRepository> _heldSales;
    std::unique_ptr<CashMovementRepository> _cashMovements;
    std::unique_ptr<ProductImageStore> _productImages;
    std::unique_ptr<KitService> _kitService;
    std::unique_ptr<DrawerRepository> _drawer;
    std::unique_ptr<SalesIntelligenceStore> _intelligence;
    std::unique_ptr<CustomerService> _customerService;
};

// The register's customer-credit service, one per register, made on first use.
inline CustomerService &customerServiceFor(Register &reg)
{
    return reg.customerService();
}
