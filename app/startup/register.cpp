/*
 * Builds one register over a single database connection and takes it down again. open() opens the
 * database, constructs the eager stores and runs the housekeeping; the getters add the late
 * stores, calling one another where a store is built over another. What the stores share is the
 * connection, the context's clock and ids, and the recorder that the queue makes for this
 * identity. close() resets the stores before it closes the database, and after it the getters must
 * not be called, because they dereference their members unchecked.
 */
#include "startup/register.h"

#include "data/branches/branch_repository.h"
#include "data/cash/cash_movement_repository.h"
#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/currencies/currency_repository.h"
#include "data/customers/customer_repository.h"
#include "data/customers/customer_service.h"
#include "data/database/app_database.h"
#include "data/departments/department_catalog.h"
#include "data/departments/department_repository.h"
#include "data/drawer/drawer_repository.h"
#include "data/events/event_store_sqlite.h"
#include "data/events/legacy_shift_close_repair.h"
#include "data/held_sales/held_sales_repository.h"
#include "data/held_sales/price_change_marks.h"
#include "data/identity/credentials_repository.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/kits/kit_repository.h"
#include "data/kits/kit_service.h"
#include "data/pin/pin_hasher.h"
#include "data/promotions/promotion_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "data/sync/sync_client.h"
#include "domain/department.h"
#include "domain/errors.h"
#include "services/product_image_store.h"
#include "startup/register_pull_appliers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

std::unique_ptr<Register> Register::open(const QString &databasePath, std::unique_ptr<SyncClient> client,
                                         const Identity &identity, RegisterContext context)
{
    // The housekeeping below needs a complete register, with both its events and its shifts. If
    // one of its steps throws, this local pointer destroys the register and the caller receives
    // only the exception.
    auto reg = std::make_unique<Register>(std::move(client), AppDatabase::open(databasePath), identity, context);
    reg->events().purgeAcknowledged();
    reg->queue().reviveOutdatedFailures();
    repairLegacyShiftCloses(reg->events(), reg->shifts().lookup());
    return reg;
}

// The one place where the register's members are made: the eager ones here, in the order their
// dependencies need, the late ones in their getters below.
Register::Register(std::unique_ptr<SyncClient> client, AppDatabase database, Identity identity,
                   RegisterContext context)
    : _context(context)
    , _identity(std::move(identity))
    , _database(std::make_unique<AppDatabase>(std::move(database)))
    , _client(std::move(client))
{
    // The queue is built from *_client and *_events, so both must exist before it; the client
    // already does, from the initialiser list.
    _events = std::make_unique<EventStoreSqlite>(*_database, _context.clock);
    _queue = std::make_unique<SyncQueue>(*_client, *_events, _context.clock, _context.ids);
    // The catalogue's own index (word prefixes) is what keeps description search fast.
    CatalogSqlite::migrate(_database->connection());
    _catalog = std::make_unique<CatalogSqlite>(_database->connection());
    _stock = std::make_unique<StockSqlite>(_database->connection(), _context.clock, _context.ids);
    _stock->migrate();
    // Opened for this identity's receipt prefix, the one applyServerProgress() compares the
    // server's prefix with.
    _receipts = std::make_unique<ReceiptCounterSqlite>(
        ReceiptCounterSqlite::open(_database->connection(), _identity.receiptPrefix));
    // The recorder comes from the queue and is handed to _settings and _cashiers in their
    // constructors, so it is set after the first and before the others. Moved further down, it
    // would reach them still unset.
    _record = _queue->recorderFor(_identity);
    _settings = std::make_unique<BusinessSettingsRepository>(*_database, _record, _context.currencies,
                                                             _context.clock, _context.ids);
    _settings->migrate();
    // Must exist before the cashier repository, which is built from *_pinHasher.
    _pinHasher = std::make_unique<PinHasher>(_context.random);
    _cashiers = std::make_unique<CashierRepository>(*_database, *_pinHasher, _context.clock, _context.ids, _record);
    _shifts = std::make_unique<ShiftRepository>(*_database, _context.clock, _context.ids);
}

// Members die in the reverse of their declaration order. _database and _client are declared ahead
// of the stores and the queue, so they outlive them even when close() was not called; keep that
// order in the header. The destructor is defined here because deleting the stores needs their
// complete types, which the header only declares.
Register::~Register() = default;

void Register::close()
{
    // The queue is closed but not destroyed, so that a push reply still on its way finds an object
    // that can drop it.
    if (_queue) {
        _queue->close();
    }
    // Stores keep prepared statements on the connection, and SQLite cannot close a connection
    // with statements alive: they go first, the ones built over others before those.
    _customerService.reset();
    _intelligence.reset();
    _drawer.reset();
    _kitService.reset();
    _productImages.reset();
    _heldSales.reset();
    _branches.reset();
    _kits.reset();
    _departments.reset();
    // These resets unwind a chain: purchaseOrders() is built over suppliers(), that one over
    // cashMovements(), and that one over _shifts, which goes further down. A new store belongs
    // above everything it is built over.
    _purchaseOrders.reset();
    _suppliers.reset();
    _cashMovements.reset();
    _customers.reset();
    _currencies.reset();
    _siDecisions.reset();
    _promotions.reset();
    _shifts.reset();
    _cashiers.reset();
    _settings.reset();
    _receipts.reset();
    _stock.reset();
    _catalog.reset();
    if (_database) {
        // The object stays after its connection is closed, so isOpen() can still ask it and answer
        // false.
        _database->close();
    }
}

bool Register::isOpen() const
{
    return _database && _database->isOpen();
}

namespace {

// A late store with tables of its own: made and migrated on its first read. A creation that fails
// leaves the slot empty, so the next read tries again.
template <typename Store, typename... Arguments>
Store &migratedOnFirstRead(std::unique_ptr<Store> &slot, Arguments &&...arguments)
{
    if (!slot) {
        auto made = std::make_unique<Store>(std::forward<Arguments>(arguments)...);
        // Migrated while only the local pointer holds it. With the slot filled first, a throwing
        // migrate() would leave a store without its tables there, and the next read would return
        // it as ready.
        made->migrate();
        slot = std::move(made);
    }
    return *slot;
}

// Until the sale screen keeps manual price marks beside its lines, a parked ticket has none.
class NoPriceChangeMarks final : public PriceChangeMarks
{
public:
    std::optional<HeldPriceChange> heldPriceChangeOf(const Cart &, int) const override { return std::nullopt; }
    void restoreHeldPriceChange(Cart &, int, const HeldPriceChange &) override {}
};

} // namespace

PromotionRepository &Register::promotions()
{
    return migratedOnFirstRead(_promotions, _database->connection(), _record, _identity.branchId, _context.clock);
}

SiDecisionRepository &Register::siDecisions()
{
    if (!_siDecisions) {
        _siDecisions = std::make_unique<SiDecisionRepository>(*_database);
    }
    return *_siDecisions;
}

CurrencyRepository &Register::currencies()
{
    return migratedOnFirstRead(_currencies, _database->connection(), _context.currencies, _context.clock);
}

CustomerRepository &Register::customers()
{
    return migratedOnFirstRead(_customers, *_database);
}

SupplierRepository &Register::suppliers()
{
    // cashMovements() is an argument, so it runs before the slot is looked at: the first read of
    // the suppliers creates the cash movement store too, and later reads only fetch the existing
    // one.
    return migratedOnFirstRead(_suppliers, *_database, _record, cashMovements(), _context.clock, _context.ids);
}

PurchaseOrderRepository &Register::purchaseOrders()
{
    // Reading the purchase orders reaches suppliers() and through it cashMovements(), so one first
    // read can create three stores. If an inner one throws, this slot stays empty as well.
    return migratedOnFirstRead(_purchaseOrders, *_database, suppliers(), _record, _context.clock, _context.ids,
                               _identity.receiptPrefix);
}

DepartmentRepository &Register::departments()
{
    if (!_departments) {
        // The tables are ensured before the repository is built over them, and the slot is filled
        // last, so a throw in either step makes the next read repeat both.
        ensureDepartmentCatalog(_database->connection(), _context.clock, _context.ids);
        _departments = std::make_unique<DepartmentRepository>(_database->connection());
    }
    return *_departments;
}

KitRepository &Register::kits()
{
    return migratedOnFirstRead(_kits, _database->connection());
}

BranchRepository &Register::branches()
{
    if (!_branches) {
        // Only the local tables: the server is asked by the synchronisation services.
        _branches = std::make_unique<BranchRepository>(_database->connection());
    }
    return *_branches;
}

HeldSalesRepository &Register::heldSales()
{
    if (!_heldSales) {
        // Checked apart from _heldSales because the marks may already exist: if building the
        // repository below throws, they remain, and the next read uses them again. They are the
        // first of the two to be made, since the repository is built from *_priceChangeMarks.
        if (!_priceChangeMarks) {
            _priceChangeMarks = std::make_unique<NoPriceChangeMarks>();
        }
        _heldSales = std::make_unique<HeldSalesRepository>(*_database, _context.clock, _context.ids,
                                                           *_priceChangeMarks);
    }
    return *_heldSales;
}

ProductImageStore &Register::productImages()
{
    if (!_productImages) {
        // Callers that can do without photos ask hasProductImageStore() first, which tests this
        // same factory.
        if (!_context.productImages) {
            throw StateError(QStringLiteral("Esta caja no tiene almacén de fotos de productos."));
        }
        // The token is read once, when the store is made; this getter does not look again when the
        // stored credentials change later. Without stored credentials the factory still runs, with
        // no token.
        const std::optional<Credentials> stored = CredentialsRepository(_database->connection()).read();
        std::optional<QString> token;
        if (stored) {
            token = stored->token;
        }
        // The factory receives the register's own catalogue by reference, which is why close()
        // resets _productImages before _catalog.
        _productImages = _context.productImages(*_catalog, token);
    }
    return *_productImages;
}

KitService &Register::kitService()
{
    if (!_kitService) {
        // kits() creates the kit tables on the way, so the service can be read first without
        // preparing anything.
        _kitService = std::make_unique<KitService>(kits(), *_catalog, _record);
    }
    return *_kitService;
}

CashMovementRepository &Register::cashMovements()
{
    if (!_cashMovements) {
        _cashMovements =
            std::make_unique<CashMovementRepository>(*_database, *_shifts, _context.clock, _context.ids);
    }
    return *_cashMovements;
}

DrawerRepository &Register::drawer()
{
    if (!_drawer) {
        _drawer = std::make_unique<DrawerRepository>(*_database, _context.clock);
    }
    return *_drawer;
}

SalesIntelligenceStore &Register::intelligence()
{
    if (!_intelligence) {
        _intelligence = std::make_unique<SalesIntelligenceStore>(*_database);
        // The applier is added inside the creation branch, hence once; added at each read, it
        // would apply an event several times. It holds a raw pointer to the store, which is valid
        // until close() resets _intelligence.
        _queue->addLocalApplier([store = _intelligence.get()](const Event &event) { store->apply(event); });
    }
    return *_intelligence;
}

CustomerService &Register::customerService()
{
    if (!_customerService) {
        _customerService = std::make_unique<CustomerService>(*_database, _record, openShiftCashIn(*_shifts));
    }
    return *_customerService;
}

QStringList Register::departmentNames()
{
    QStringList names;
    // Goes through departments(), so even asking for the names creates the department catalogue
    // when it is missing.
    for (const DepartmentSummary &summary : departments().summaries()) {
        names.append(summary.name);
    }
    return names;
}

Event Register::record(EventType type, Json payload, const EventProjection &project)
{
    return _record(type, std::move(payload), project);
}

void Register::applyServerProgress(const Json &registerProgress)
{
    const auto receiptPrefix = jsonOptionalString(registerProgress, "receiptPrefix");
    // An absent number becomes 0, which the test below treats as nothing to apply.
    const qint64 lastReceipt = jsonOptionalTruncated(registerProgress, "lastReceiptSequence").value_or(0);
    // The server's number is used only when it was counted under this register's prefix; otherwise
    // it says nothing about the local series, and the receipt counter stays as it is. The event
    // sequence below is raised independently of this.
    if (receiptPrefix == _receipts->receiptPrefix() && lastReceipt > 0) {
        _receipts->ensureAtLeast(lastReceipt);
    }
    const qint64 lastSequence = jsonOptionalTruncated(registerProgress, "lastSequence").value_or(0);
    if (lastSequence > 0) {
        // max() keeps the counter from going back: with a local value of 120, a server value of 95
        // leaves 120, while 140 raises it to 140. The statement updates the row with id 1 and
        // inserts none if it is missing.
        SQLite::Statement raise(_database->connection(),
                                "UPDATE sequence_counter SET value = max(value, ?) WHERE id = 1");
        raise.bind(1, static_cast<int64_t>(lastSequence));
        raise.exec();
    }
}
