/*
 * Replays logged events into a register's ledgers by calling the stores that write shifts, drawer
 * movements, stock and sale history. One clock is shared by the stores and set from each event
 * before anything is written. Events of this register are then dispatched by type to a handler,
 * while pulled ones go to the projections routed in the stores' constructor. The handlers look up
 * rows left by earlier events, such as the open shift, a cash movement or a sale, so events have
 * to come in log order; when such a row is absent the event is usually passed over without an
 * error.
 */
#include "data/events/ledger_replay.h"

#include "data/branches/branch_repository.h"
#include "data/cash/cash_movement_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/currencies/currency_repository.h"
#include "data/customers/customer_service.h"
#include "data/database/app_database.h"
#include "data/drawer/drawer_repository.h"
#include "data/events/event_projections.h"
#include "data/events/store_projections.h"
#include "data/history/sale_history_repository.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/kits/kit_repository.h"
#include "data/refunds/sale_reversal.h"
#include "data/refunds/shift_cash_hooks.h"
#include "data/refunds/stock_sqlite_returns.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_recorder.h"
#include "data/shifts/shift_repository.h"
#include "data/sql_values.h"
#include "data/stock/stock_sqlite.h"
#include "data/stock/transfer_reference.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "domain/events/cash_movement_recorded.h"
#include "domain/events/event.h"
#include "domain/events/inventory_movement_events.h"
#include "domain/events/payload_values.h"
#include "domain/events/service_sold.h"
#include "domain/events/shift_events.h"
#include "intelligence/si_time.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

// The stores a replay writes through, over the database being prepared, with the replay's clock.
struct LedgerReplayStores
{
    // Building `history` already calls `ownSaleStock()`, so that switch is read from the settings
    // during construction and holds from then on. The routing lambdas capture `this`, so the
    // struct must keep its address, which it does behind the owner's `unique_ptr`.
    LedgerReplayStores(AppDatabase &database, const Clock &clock, UlidGenerator &ids,
                       const Identity &identity)
        : connection(database.connection())
        , catalog(withCatalog(database.connection()))
        , stock(database.connection(), clock, ids)
        , kits(database.connection())
        , branches(database.connection())
        , settings(database, std::nullopt, formatting, clock, ids)
        , shifts(database, clock, ids)
        , movements(database, shifts, settings, clock, ids)
        , drawer(database, clock)
        , currencies(database.connection(), formatting, clock)
        , returns(stock, database.connection())
        , ownSaleStock(settled(ownSaleStockSwitch(settings)))
        , history(database, {}, ownSaleStock() ? &returns : nullptr, movements.primaryCurrency(),
                  reversalHooks())
    {
        stock.migrate();
        kits.migrate();
        settings.migrate();
        currencies.migrate();
        // The follow-ups a sale recorded here runs, and the stock a pull applies, by their own routes.
        routeStockEvents(
            projections,
            {[this]() -> StockSqlite & { return stock; }, [this]() -> BranchRepository & { return branches; },
             [this]() -> CatalogSqlite & { return catalog; }, [this]() -> KitRepository & { return kits; }},
            StockRouteContext{identity.branchId,
                              identity.registerId,
                              settled(pulledStockSwitch(settings)),
                              {},
                              ownSaleStock});
        routeSaleCashEvents(
            projections, [this]() -> ShiftRepository & { return shifts; },
            [this]() -> CashMovementRepository & { return movements; });
        // The branch's other sales in the history, as the pull put them there.
        routeBranchHistoryEvents(
            projections,
            [this, &database, &clock]() -> SalesIntelligenceStore & {
                // `database` and `clock` are captured by reference and first used here, possibly
                // long after the constructor returned, so both must outlive this struct.
                if (!intelligence) {
                    intelligence = std::make_unique<SalesIntelligenceStore>(
                        database, clock, std::make_unique<SystemTimeZone>());
                }
                return *intelligence;
            },
            [this]() -> BranchRepository & { return branches; }, identity.branchId, identity.registerId);
    }

    // The settings were replayed before the ledgers and no ledger event changes them: a switch read
    // at its first use holds for the whole replay, instead of reading the settings at every event.
    static std::function<bool()> settled(std::function<bool()> change)
    {
        // The answer is cached inside the closure, hence `mutable`, and each copy of the function
        // carries its own cache. The copy of `ownSaleStock` given to the stock routes is taken
        // after `history` has called it, so it already holds the same answer.
        return [change = std::move(change), on = std::optional<bool>()]() mutable {
            if (!on) {
                on = change();
            }
            return *on;
        };
    }

    // Hands back the connection it was given, so that the catalogue's migration can run in the
    // initialiser list, before the `catalog` member is constructed.
    static SQLite::Database &withCatalog(SQLite::Database &connection)
    {
        CatalogSqlite::migrate(connection);
        return connection;
    }

    // The drawer side of a void or refund as the register's history screen binds it. Credit was
    // replayed with the customers, and foreign bills paid back are drawer movements of their own
    // in the log.
    SaleHistoryHooks reversalHooks()
    {
        SaleHistoryHooks hooks;
        bindShiftOpenAtEachReversal(hooks, shifts, movements, {});
        // Emptied after the binding, so that it stays empty whatever the binding set. A filled
        // hook would take the foreign cash out a second time, next to its own logged movement.
        hooks.foreignCashOut = {};
        return hooks;
    }

    // Members are constructed in this order, whatever the initialiser list says, and several
    // borrow from those above: `movements` takes `shifts` and `settings`, and `history` takes
    // `returns`, `movements` and the switch read through `settings`. Moving a borrower above its
    // source would hand it an object not yet constructed. Destruction runs in reverse, so
    // borrowers go first.
    SQLite::Database &connection;
    CurrencyCatalog formatting;
    CatalogSqlite catalog;
    StockSqlite stock;
    KitRepository kits;
    BranchRepository branches;
    BusinessSettingsRepository settings;
    ShiftRepository shifts;
    CashMovementRepository movements;
    DrawerRepository drawer;
    CurrencyRepository currencies;
    StockSqliteReturns returns;
    std::function<bool()> ownSaleStock;
    SaleHistoryRepository history;
    // Made by the first of the branch's other sales, as at the register.
    std::unique_ptr<SalesIntelligenceStore> intelligence;
    EventProjections projections;
    // Left empty on purpose of the type: a replay applies events that are already in the log and
    // records no new ones. Calling it would throw `std::bad_function_call`.
    EventRecorder noRecorder;
};

// The stores keep using `_clock`, which is declared before `_stores` and so is constructed before
// them and destroyed after them.
LedgerReplay::LedgerReplay(AppDatabase &database, UlidGenerator &ids, const Identity &identity)
    : _stores(std::make_unique<LedgerReplayStores>(database, _clock, ids, identity))
{
}

// Defined here because `unique_ptr` needs the complete `LedgerReplayStores` to delete it, and the
// header only declares it.
LedgerReplay::~LedgerReplay() = default;

void LedgerReplay::applyOwn(const Event &event)
{
    // Set before the dispatch, because the stores ask the clock for the time and would otherwise
    // stamp their rows with the previous event's instant.
    _clock.set(event.occurredAt());
    switch (event.type()) {
    case EventType::saleRecorded:
        // The list is taken once, before the first follow-up runs, so nothing a follow-up writes
        // changes which ones are run for this sale.
        for (const QString &store : _stores->projections.followUpsOwedBy(event)) {
            _stores->projections.followUp(event, store);
        }
        break;
    case EventType::saleVoided:
    case EventType::saleRefunded:
        saleReversed(event);
        break;
    case EventType::shiftOpened:
        shiftOpened(event);
        break;
    case EventType::shiftClosed:
        shiftClosed(event);
        break;
    case EventType::registerCashMovement:
        cashMovement(event);
        break;
    case EventType::creditPayment:
        // A payment without a method counts as cash. With an amount of 5000 and no method, 5000
        // goes into the open shift's drawer; any other method leaves the drawer alone.
        if (payloadString(event.payload(), "method").value_or(QStringLiteral("cash"))
            == QLatin1String("cash")) {
            openShiftCashIn(_stores->shifts)(payloadInt(event.payload(), "amount"), event.id());
        }
        break;
    case EventType::inventoryMovement:
        inventoryMovement(event);
        break;
    case EventType::serviceSold:
        serviceSold(event);
        break;
    default:
        break;
    }
}

void LedgerReplay::applyPulled(const Event &event)
{
    _clock.set(event.occurredAt());
    _stores->projections.project(event, EventOrigin::pulled);
}

// Applying the same opening twice changes nothing: a shift id already in the table returns before
// the shift is opened or its rates are captured again.
void LedgerReplay::shiftOpened(const Event &event)
{
    const ShiftOpened opened = ShiftOpened::fromJson(event.payload());
    if (opened.shiftId.isEmpty()) {
        return;
    }
    SQLite::Statement known(_stores->connection, "SELECT 1 FROM shifts WHERE id = ?");
    known.bind(1, utf8(opened.shiftId));
    if (known.executeStep()) {
        return;
    }
    // Opened under the logged id, not a new one, since the later close and cash movements name
    // their shift by it.
    _stores->shifts.openAs(opened.shiftId, opened.cashierId, opened.cashierName, opened.openingFloat);
    // The rates the shift opened with, as the opening captured them: foreign cash counts by them.
    _stores->currencies.captureRates(opened.shiftId, opened.exchangeRates);
}

void LedgerReplay::shiftClosed(const Event &event)
{
    const ShiftClosedReading closed = ShiftClosedReading::fromJson(event.payload());
    // As at the register: only the shift still open closes; a cut is never written twice.
    const std::optional<Shift> shift = _stores->shifts.currentOpen();
    if (!shift || shift->id != closed.shiftId) {
        return;
    }
    // Rates typed after the opening reach the log only with the close; each is captured as the
    // register captured it, at the instant it was typed. The opening's own are kept.
    for (const CapturedRate &captured : closed.exchangeRates) {
        // For a shift closed at 18:00 with a rate typed at 11:00, the clock goes back to 11:00 for
        // this capture. A rate without its own time takes the close's.
        _clock.set(captured.capturedAt.value_or(event.occurredAt()));
        _stores->currencies.captureRates(shift->id, {captured.rate});
    }
    // Brings the clock back from the last rate's instant, so that the cut and the float left in
    // the drawer are written at the time of the close.
    _clock.set(event.occurredAt());
    _stores->shifts.close(shift->id, closed.countedCash);
    // `shift` is a copy read while the shift was open, so the cashier's name is still at hand
    // after the close.
    leaveDrawerAfterClose(_stores->drawer, closed, _stores->movements.primaryCurrency(), shift->cashierName);
}

// Handles two kinds of event: one that names another event cancels that event's movement, and the
// rest record a movement of their own.
void LedgerReplay::cashMovement(const Event &event)
{
    const CashMovementReading movement = CashMovementReading::fromJson(event.payload());
    if (movement.voidsEventId) {
        // The log knows the movement by its event id, while the store cancels by row id, so the
        // row is looked up first. A movement already cancelled does not match, and a repeated
        // cancellation does nothing.
        SQLite::Statement cancelled(_stores->connection, "SELECT id FROM cash_movements WHERE event_id = ?"
                                                         " AND cancelled_at IS NULL");
        cancelled.bind(1, utf8(*movement.voidsEventId));
        if (!cancelled.executeStep()) {
            return;
        }
        const QString id = textOf(cancelled.getColumn(0));
        // Ends the read on `cash_movements` before `cancel` writes to that table. The id was
        // copied out first, because the column can't be read after the reset.
        cancelled.reset();
        _stores->movements.cancel(id);
        _stores->movements.attachCancelEvent(id, event.id());
        return;
    }
    // A movement needs a type, a shift and an amount of at least 1; zero and negative amounts are
    // skipped.
    if (!movement.type || !movement.shiftId || movement.amount < 1) {
        return;
    }
    const CashMovement stored =
        _stores->movements.recordAs(event.id(), movement.amount, movement.reason, *movement.shiftId,
                                    *movement.type, movement.currency, movement.reference);
    // Cancellations and service sales find a movement by its event id, so the stored row has to be
    // tied to it.
    _stores->movements.attachEvent(stored.id, event.id());
}

void LedgerReplay::serviceSold(const Event &event)
{
    // The deposit came first in the log, named by its operation; the drawer lists what was sold.
    const ServiceSold sold = ServiceSold::fromJson(event.payload());
    const QString counterparty = sold.depositCounterparty().trimmed();
    if (!sold.cashMovementEventId || counterparty.isEmpty()) {
        return;
    }
    SQLite::Statement named(_stores->connection,
                            "UPDATE cash_movements SET counterparty = ? WHERE event_id = ?");
    named.bind(1, utf8(counterparty));
    named.bind(2, utf8(*sold.cashMovementEventId));
    // If no movement has that event id, the update touches no row and the event passes without an
    // error.
    named.exec();
}

void LedgerReplay::saleReversed(const Event &event)
{
    const std::optional<QString> saleId = payloadString(event.payload(), "saleEventId");
    // A missing `saleEventId` and a sale that the history does not hold both end as an empty
    // `sale`, and nothing is reversed.
    const std::optional<SaleRecord> sale = saleId ? _stores->history.byId(*saleId) : std::nullopt;
    if (!sale) {
        return;
    }
    // The reversal keeps a reference to its hooks: they live as long as it does.
    const SaleHistoryHooks hooks = _stores->reversalHooks();
    // The stock side is null when the own-sale switch is off, the same choice `history` was built
    // with, so a reversal gives back no stock that the sale never took.
    SaleReversal reversal(_stores->history, _stores->noRecorder,
                          _stores->ownSaleStock() ? &_stores->returns : nullptr,
                          _stores->movements.primaryCurrency(), hooks);
    // `applyOwn` sends only voids and refunds here, so whatever is not a void is a refund.
    if (event.type() == EventType::saleVoided) {
        reversal.applyVoid(*sale, event);
    } else {
        reversal.applyRefund(*sale, event);
    }
}

void LedgerReplay::inventoryMovement(const Event &event)
{
    const Json &payload = event.payload();
    const QString productId = jsonString(payload, "productId");
    {
        // Movements of a product missing from the catalogue are dropped. The inner scope destroys
        // the query before the stock is written.
        SQLite::Statement known(_stores->connection, "SELECT 1 FROM products WHERE id = ?");
        known.bind(1, utf8(productId));
        if (!known.executeStep()) {
            return;
        }
    }
    const double quantity = jsonNumber(payload, "quantity");
    const std::optional<QString> reference = jsonOptionalString(payload, "reference");
    // An absent or null cost stays empty, which keeps "no cost given" apart from a cost of 0.
    const std::optional<qint64> unitCost = payload.contains("unitCost") && !payload["unitCost"].is_null()
                                               ? std::optional(jsonRounded(payload, "unitCost"))
                                               : std::nullopt;
    StockSqlite &stock = _stores->stock;
    std::optional<InventoryMovement> moved;
    try {
        // `reference` serves two uses. If it parses as a transfer, its direction alone chooses
        // between sending and receiving, and the payload's `type`, lot and expiry are not read.
        // Otherwise it is taken as the key of the movement's reason.
        if (const std::optional<TransferReference> transfer = TransferReference::parse(reference)) {
            if (transfer->direction() == TransferDirection::outgoing) {
                moved = stock.sendTransfer(event.occurredAt(), productId, transfer->branchId(),
                                           transfer->ref(), quantity);
            } else {
                // Only the receiving side passes on the unit cost; a sent transfer carries just
                // the quantity.
                moved = stock.receiveTransfer(transfer->branchId(), productId, transfer->ref(), unitCost,
                                              quantity, event.occurredAt());
            }
        } else {
            MovementDetails details{event.occurredAt()};
            details.reason = inventoryReasonFromKey(reference);
            details.unitCost = unitCost;
            if (const std::optional<QString> expires = jsonOptionalString(payload, "expiresAt")) {
                details.expiresAt = QDate::fromString(*expires, Qt::ISODate);
            }
            details.lotCode = jsonOptionalString(payload, "lot");
            details.by = InventoryMovementView(payload).userName();
            moved = stock.record(productId, inventoryMovementTypeFromKey(jsonString(payload, "type")),
                                 quantity, details);
        }
    } catch (const ArgumentError &) {
        // A movement that moves nothing.
        return;
    }
    // The stock calls may return no movement, and then there is no row to tie to the event.
    if (moved) {
        stock.attachEvent(moved->id, event.id());
    }
}
