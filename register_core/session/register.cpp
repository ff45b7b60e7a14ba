/*
 * Opens one register's database, builds its stores over it and hands them out until close() takes
 * them down. Register owns the context, identity, database and client, and RegisterStores takes
 * all four by reference, so they are set before the stores are built and must outlive them. Eager
 * stores exist from construction, while the late ones are made by their first accessor call, which
 * can therefore run SQL and throw. Accessors go through stores(), which refuses once the register
 * is closed. For a pull, projectionsForPull() and applyServerProgress() let server data and
 * counters in.
 */
#include "session/register.h"

#include "data/database/app_database.h"
#include "data/departments/department_catalog.h"
#include "data/events/legacy_shift_close_repair.h"
#include "data/events/sequence_margin.h"
#include "data/identity/credentials_repository.h"
#include "data/sync/sync_client.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "domain/catalog/department.h"
#include "session/register_projections.h"
#include "session/register_stores.h"

namespace {

// Runs `migrate` on a store just made, so that the member made next finds its tables.
template <typename Store, typename Next> Next &afterMigrating(Store &store, Next &next)
{
    // Lets a migration run inside the member initialiser list: receipts migrates stock before it
    // opens the counter, and pinHasher migrates settings before it is made. The second argument is
    // only passed through.
    store.migrate();
    return next;
}

// The catalogue's own index (word prefixes) is what keeps description search fast.
SQLite::Database &withCatalogTables(SQLite::Database &connection)
{
    // A static call, since the catalogue itself is not built yet: its constructor receives the
    // connection only after the tables exist.
    CatalogSqlite::migrate(connection);
    return connection;
}

} // namespace

// The one place where the register's members are made: the eager ones in the order their
// dependencies need, the late ones through their makers. The stores of the ledgers read the log's
// clock, which gives every row of one recorded fact the time its event keeps.
RegisterStores::RegisterStores(AppDatabase &database, SyncClient &client, const Identity &identity,
                               const RegisterContext &context)
    : events(database, context.clock)
    , log(events, context.clock, context.ids)
    , summaries(database, log)
    , siMemo(log)
    , push(client, log, context.clock)
    , record(log.recorderFor(identity))
    , catalog(withCatalogTables(database.connection()), &catalogChanges)
    , stock(database.connection(), log.factClock(), context.ids)
    , receipts(
          ReceiptCounterSqlite::open(afterMigrating(stock, database.connection()), identity.receiptPrefix))
    , settings(database, record, context.currencies, context.clock, context.ids)
    , pinHasher(afterMigrating(settings, context.random))
    , cashiers(database, pinHasher, context.clock, context.ids, record)
    , shifts(database, log.factClock(), context.ids)
    , promotions([&database, this, &identity, &context] {
        return makeMigrated<PromotionRepository>(database.connection(), record, identity.branchId,
                                                 context.clock);
    })
    , siDecisions([&database] { return std::make_unique<SiDecisionRepository>(database); })
    , currencies([&database, this, &context] {
        return makeMigrated<CurrencyRepository>(database.connection(), context.currencies, log.factClock());
    })
    , customers([&database] { return makeMigrated<CustomerRepository>(database); })
    , cashMovements([&database, this, &context] {
        return std::make_unique<CashMovementRepository>(database, shifts, settings, log.factClock(),
                                                        context.ids);
    })
    , suppliers([&database, this, &context] {
        // Passes the log's recordTogether on, so that several writes of the supplier repository
        // can be one unit. Reading cashMovements below makes that store too if nothing has yet.
        EventUnit together = [this](const std::function<void()> &work) { log.recordTogether(work); };
        return makeMigrated<SupplierRepository>(database, record, std::move(together), cashMovements.get(),
                                                context.clock, context.ids);
    })
    , purchaseOrders([&database, this, &identity, &context] {
        // Makers chain through get(): a first read of purchaseOrders makes suppliers, which makes
        // cashMovements. Such a chain must never loop back, or the makers would call each other
        // without end.
        return makeMigrated<PurchaseOrderRepository>(database, suppliers.get(), record, context.clock,
                                                     context.ids, identity.receiptPrefix);
    })
    , departments([&database, &context] {
        ensureDepartmentCatalog(database.connection(), context.clock, context.ids);
        return std::make_unique<DepartmentRepository>(database.connection());
    })
    , kits([&database] { return makeMigrated<KitRepository>(database.connection()); })
    // Only the local tables: the server is asked by the synchronisation services.
    , branches([&database] { return std::make_unique<BranchRepository>(database.connection()); })
    , priceChangeMarks([] { return std::make_unique<PriceOverrides>(); })
    , heldSales([&database, this, &context] {
        // Shares the one PriceOverrides that priceOverrides() returns, so marks set there are the
        // ones held sales work with.
        return std::make_unique<HeldSalesRepository>(database, context.clock, context.ids,
                                                     priceChangeMarks.get());
    })
    , productPhotos([&database, this, &context]() -> std::unique_ptr<ProductPhotos> {
        if (!context.productImages) {
            // Throwing leaves the late store unmade, so each later read comes here and throws
            // again while the context has no factory.
            throw StateError(QStringLiteral("Esta caja no tiene almacén de fotos de productos."));
        }
        // Read when the store is made, not at opening; without credentials the factory gets no
        // token. A token stored after that is not passed on, since the maker does not run again.
        const std::optional<Credentials> stored = CredentialsRepository(database.connection()).read();
        std::optional<QString> token;
        if (stored) {
            token = stored->token;
        }
        return context.productImages(catalog, token);
    })
    , kitService([this] { return std::make_unique<KitService>(kits.get(), catalog, record); })
    , drawer([&database, this] { return std::make_unique<DrawerRepository>(database, log.factClock()); })
    , intelligence([&database, &context] {
        return std::make_unique<SalesIntelligenceStore>(database, context.clock,
                                                        std::make_unique<SystemTimeZone>());
    })
    , customerService([&database, this, &ids = context.ids] {
        return std::make_unique<CustomerService>(database, record, openShiftCashIn(shifts),
                                                 [&ids] { return ids.next(); });
    })
{
    // Left to the body because it receives the whole aggregate, which is complete only once every
    // member is made.
    routeRegisterEvents(*this, identity);
}

std::unique_ptr<Register> Register::open(const QString &databasePath, std::unique_ptr<SyncClient> client,
                                         const Identity &identity, RegisterContext context)
{
    auto reg = std::make_unique<Register>(std::move(client), AppDatabase::open(databasePath), identity,
                                          std::move(context));
    // Housekeeping on what earlier runs left, done before the caller gets the register. If a step
    // throws, the unique_ptr destroys the half-opened register and the error goes to the caller.
    reg->events().purgeAcknowledged();
    reg->pushSynchronizer().reviveOutdatedFailures();
    repairLegacyShiftCloses(reg->events(), reg->shifts().lookup());
    return reg;
}

Register::Register(std::unique_ptr<SyncClient> client, AppDatabase database, Identity identity,
                   RegisterContext context)
    : _context(std::move(context))
    , _identity(std::move(identity))
    , _database(std::make_unique<AppDatabase>(std::move(database)))
    , _client(std::move(client))
{
    // Built from the members, not the parameters: those have been moved from, and the late makers
    // keep references that must stay valid as long as the stores do.
    _stores = std::make_unique<RegisterStores>(*_database, *_client, _identity, _context);
}

Register::~Register() = default;

void Register::close()
{
    if (_stores) {
        // The push is closed while the log and the client it was built with are still alive.
        _stores->push.close();
    }
    // Stores keep prepared statements on the connection, and SQLite cannot close a connection
    // with statements alive: the aggregate goes first.
    _stores.reset();
    if (_database) {
        _database->close();
    }
}

bool Register::isOpen() const
{
    return _stores && _database && _database->isOpen();
}

const PinHasher &Register::pinHasher()
{
    return stores().pinHasher;
}

RegisterStores &Register::stores()
{
    // The single check for a closed register: close() resets the stores, and from then on each
    // accessor throws here instead of reaching a dead object.
    if (!_stores) {
        throw StateError(QStringLiteral("La caja ya está cerrada."));
    }
    return *_stores;
}

AppDatabase &Register::database()
{
    // Called for its check alone; the database object itself outlives close(), so its pointer
    // would not show that the register is closed.
    stores();
    return *_database;
}

// clang-format off
EventStoreSqlite &Register::events() { return stores().events; }
EventLog &Register::eventLog() { return stores().log; }
PushSynchronizer &Register::pushSynchronizer() { return stores().push; }
CatalogSqlite &Register::catalog() { return stores().catalog; }
StockSqlite &Register::stock() { return stores().stock; }
ReceiptCounterSqlite &Register::receipts() { return stores().receipts; }
BusinessSettingsRepository &Register::settings() { return stores().settings; }
CashierRepository &Register::cashiers() { return stores().cashiers; }
ShiftRepository &Register::shifts() { return stores().shifts; }
const EventRecorder &Register::recorder() { return stores().record; }
// For a late store, get() makes it on the first call and returns the same one afterwards, so the
// reference stays valid until close().
PromotionRepository &Register::promotions() { return stores().promotions.get(); }
SiDecisionRepository &Register::siDecisions() { return stores().siDecisions.get(); }
SiPendingMemo &Register::siPendingMemo() { return stores().siMemo; }
CurrencyRepository &Register::currencies() { return stores().currencies.get(); }
CustomerRepository &Register::customers() { return stores().customers.get(); }
SupplierRepository &Register::suppliers() { return stores().suppliers.get(); }
PurchaseOrderRepository &Register::purchaseOrders() { return stores().purchaseOrders.get(); }
DepartmentRepository &Register::departments() { return stores().departments.get(); }
KitRepository &Register::kits() { return stores().kits.get(); }
BranchRepository &Register::branches() { return stores().branches.get(); }
HeldSalesRepository &Register::heldSales() { return stores().heldSales.get(); }
PriceOverrides &Register::priceOverrides() { return stores().priceChangeMarks.get(); }
CashMovementRepository &Register::cashMovements() { return stores().cashMovements.get(); }
ProductPhotos &Register::productImages() { return stores().productPhotos.get(); }
KitService &Register::kitService() { return stores().kitService.get(); }
DrawerRepository &Register::drawer() { return stores().drawer.get(); }
SalesIntelligenceStore &Register::intelligence() { return stores().intelligence.get(); }
CustomerService &Register::customerService() { return stores().customerService.get(); }
StepRunner &Register::steps() { return stores().steps; }
// clang-format on

QStringList Register::departmentNames()
{
    QStringList names;
    for (const DepartmentSummary &summary : departments().summaries()) {
        names.append(summary.name);
    }
    return names;
}

EventProjections &Register::projectionsForPull()
{
    EventProjections &projections = stores().log.projections();
    projections.prepare(EventOrigin::pulled);
    return projections;
}

Event Register::record(EventType type, Json payload, const EventProjection &project)
{
    // The recorder was bound to this register's identity when the stores were built, so callers
    // give only the type, the payload and the projection.
    return recorder()(type, std::move(payload), project);
}

void Register::applyServerProgress(const Json &registerProgress)
{
    // A whole pull that said nothing of this register (null) is the server's word that it holds
    // none of it: numbers drawn past a restore's margin then stay as they are.
    if (!registerProgress.is_object()) {
        SequenceMargin::settle(database().connection(), _identity.registerId, std::nullopt);
        return;
    }
    const auto receiptPrefix = jsonOptionalString(registerProgress, "receiptPrefix");
    const qint64 lastReceipt = jsonOptionalTruncated(registerProgress, "lastReceiptSequence").value_or(0);
    // Receipt numbers count only within their own prefix. With a local prefix of A, progress of A
    // and 120 asks the counter for at least 120, while B and 500, or a missing prefix, leaves it
    // alone.
    if (receiptPrefix == receipts().receiptPrefix() && lastReceipt > 0) {
        receipts().ensureAtLeast(lastReceipt);
    }
    // An object without lastSequence settles with 0, unlike the null case above, which settles
    // with no number at all. The event sequence is raised only for a positive number, so 0 changes
    // nothing there.
    const qint64 lastSequence = jsonOptionalTruncated(registerProgress, "lastSequence").value_or(0);
    SequenceMargin::settle(database().connection(), _identity.registerId, lastSequence);
    if (lastSequence > 0) {
        events().raiseSequenceTo(lastSequence);
    }
}
