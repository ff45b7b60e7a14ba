#include "startup/register.h"

#include "data/cash/cash_movement_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/events/legacy_shift_close_repair.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "data/kits/kit_repository.h"
#include "data/kits/kit_service.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/sync/sync_client.h"
#include "startup/register_pull_appliers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

std::unique_ptr<Register> Register::open(const QString &databasePath, std::unique_ptr<SyncClient> client,
                                         const Identity &identity, RegisterContext context)
{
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
    _events = std::make_unique<EventStoreSqlite>(*_database, _context.clock,
                                                 QString::fromLatin1(contractVersion));
    _queue = std::make_unique<SyncQueue>(*_client, *_events, _context.clock, _context.ids);
    // The catalogue's own index (word prefixes) is what keeps description search fast.
    CatalogSqlite::migrate(_database->connection());
    _catalog = std::make_unique<CatalogSqlite>(_database->connection());
    _stock = std::make_unique<StockSqlite>(_database->connection(), _context.clock, _context.ids);
    _stock->migrate();
    _receipts = std::make_unique<ReceiptCounterSqlite>(
        ReceiptCounterSqlite::open(_database->connection(), _identity.receiptPrefix));
    _record = _queue->recorderFor(_identity);
    _shifts = std::make_unique<ShiftRepository>(*_database, _context.clock, _context.ids);
}

Register::~Register() = default;

void Register::close()
{
    if (_queue) {
        _queue->close();
    }
    if (_database) {
        _database->close();
    }
}

bool Register::isOpen() const
{
    return _database && _database->isOpen();
}

CustomerRepository &Register::customers()
{
    if (!_customers) {
        auto made = std::make_unique<CustomerRepository>(*_database);
        made->migrate();
        _customers = std::move(made);
    }
    return *_customers;
}

KitRepository &Register::kits()
{
    if (!_kits) {
        auto made = std::make_unique<KitRepository>(_database->connection());
        made->migrate();
        _kits = std::move(made);
    }
    return *_kits;
}

KitService &Register::kitService()
{
    if (!_kitService) {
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

Event Register::record(EventType type, Json payload, const EventProjection &project)
{
    return _record(type, std::move(payload), project);
}

std::vector<PullApplier> Register::pullAppliers()
{
    return registerPullAppliers(*this);
}

void Register::applyServerProgress(const Json &registerProgress)
{
    const auto receiptPrefix = jsonOptionalString(registerProgress, "receiptPrefix");
    const qint64 lastReceipt = jsonOptionalTruncated(registerProgress, "lastReceiptSequence").value_or(0);
    if (receiptPrefix == _receipts->receiptPrefix() && lastReceipt > 0) {
        _receipts->ensureAtLeast(lastReceipt);
    }
    const qint64 lastSequence = jsonOptionalTruncated(registerProgress, "lastSequence").value_or(0);
    if (lastSequence > 0) {
        SQLite::Statement raise(_database->connection(),
                                "UPDATE sequence_counter SET value = max(value, ?) WHERE id = 1");
        raise.bind(1, static_cast<int64_t>(lastSequence));
        raise.exec();
    }
}
