/*
 * Rebuilds the read models of a database being prepared by running logged events through them
 * again. Raw rows first become events, which an EventReplay then hands one by one to the
 * repositories held in ReplayStores. Those repositories are built over the same database, so their
 * writes fall inside the transaction and savepoint that EventReplay holds open. A bad row or a
 * failing event ends up as a line of text in a skipped list instead of stopping the run. The
 * changes the events make last only if finish is called after the last one.
 */
#include "data/backup/restore_reconcile.h"
#include "data/cash/cash_movement_repository.h"
#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/departments/department_catalog.h"
#include "data/departments/department_repository.h"
#include "data/kits/kit_repository.h"
#include "data/promotions/promotion_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/cash/currency_catalog.h"
#include "domain/events/event.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

Q_DECLARE_LOGGING_CATEGORY(restoreLog)

// The read models a replay writes into, built over the database being prepared. They record no
// event of their own: the events replayed are already in the log.
struct ReplayStores
{
    // The callback given to suppliers runs its work directly and opens no transaction, because
    // during a replay EventReplay already holds one.
    ReplayStores(AppDatabase &database, const ReplayTools &tools)
        : catalog(database.connection())
        , customers(database)
        , shifts(database, tools.clock, tools.ids)
        , settings(database, std::nullopt, formatting, tools.clock, tools.ids)
        , cash(database, shifts, settings, tools.clock, tools.ids)
        , suppliers(
              database, {}, [](const std::function<void()> &work) { work(); }, cash, tools.clock, tools.ids)
        , purchaseOrders(database, suppliers, {}, tools.clock, tools.ids, QString())
        , promotions(database.connection(), std::nullopt, std::nullopt, tools.clock)
        , departments(database.connection())
        , kits(database.connection())
        , cashiers(database, tools.hasher, tools.clock, tools.ids)
    {
        // These run while the stores are being built, before EventReplay begins its transaction,
        // so what they change is not undone with it. An exception here leaves the stores unbuilt
        // and reaches the caller of EventReplay::apply.
        customers.migrate();
        suppliers.migrate();
        purchaseOrders.migrate();
        promotions.migrate();
        ensureDepartmentCatalog(database.connection(), tools.clock, tools.ids);
        kits.migrate();
        settings.migrate();
    }

    // An event goes to one read model at most. An exception from that model is left to
    // EventReplay::apply, which undoes the event. A new event kind that feeds a model needs a case
    // here: without one it falls to the default, changes nothing and is still counted as applied.
    void apply(const Event &event)
    {
        switch (event.type()) {
        case EventType::productSaved:
            catalog.applyProductEvent(event);
            break;
        case EventType::productBranchPrice:
            catalog.applyBranchPriceEvent(event);
            break;
        // Sales, voids and refunds are replayed for the customers alone; the catalog receives just
        // the product and branch price events.
        case EventType::customerSaved:
        case EventType::saleRecorded:
        case EventType::creditPayment:
        case EventType::saleVoided:
        case EventType::saleRefunded:
            customers.applyEvent(event);
            break;
        case EventType::supplierSaved:
        case EventType::supplierDelivery:
        case EventType::supplierPayment:
            suppliers.applyEvent(event);
            break;
        case EventType::purchaseOrderSaved:
            purchaseOrders.applyEvent(event);
            break;
        case EventType::promotionSaved:
        case EventType::pricingSettingsSaved:
            promotions.applyEvent(event);
            break;
        case EventType::departmentSaved:
            departments.applyEvent(event);
            break;
        case EventType::kitSaved:
            kits.applyEvent(event);
            break;
        case EventType::cashierSaved:
            cashiers.applyEvent(event);
            break;
        case EventType::businessSettingsSaved:
            settings.applyEvent(event);
            break;
        default:
            // Stock, drawer and shift rows come with the ledgers; the other kinds stay in the log.
            break;
        }
    }

    // Members are constructed in the order declared here, whatever the initializer list says. The
    // order matters: settings is given formatting, cash is given shifts and settings, suppliers is
    // given cash, and purchaseOrders is given suppliers.
    CurrencyCatalog formatting;
    CatalogSqlite catalog;
    CustomerRepository customers;
    ShiftRepository shifts;
    BusinessSettingsRepository settings;
    CashMovementRepository cash;
    SupplierRepository suppliers;
    PurchaseOrderRepository purchaseOrders;
    PromotionRepository promotions;
    DepartmentRepository departments;
    KitRepository kits;
    CashierRepository cashiers;
};

namespace {

// Lets a row without an id still get an entry in the skipped list.
QString nameOf(const std::optional<QString> &id)
{
    return id.value_or(QStringLiteral("(sin id)"));
}

} // namespace

namespace RestoreReconcile {

std::vector<Event> eventsFromRows(const std::vector<SqlRow> &rows, QStringList &skipped)
{
    std::vector<Event> events;
    events.reserve(rows.size());
    for (const SqlRow &row : rows) {
        // Read outside the try so that the catch below can still name the row.
        const std::optional<QString> id = RestoreRows::textIn(row, "id");
        // One bad row costs only itself. A row with id A1 whose payload is the array [1] adds "A1:
        // el contenido no es un objeto" to skipped, and the loop goes on with the next row.
        try {
            const auto text = [&](const char *column) {
                std::optional<QString> value = RestoreRows::textIn(row, column);
                if (!value) {
                    throw std::runtime_error(std::string("falta ") + column);
                }
                return *value;
            };
            const std::optional<std::int64_t> sequence = RestoreRows::integerIn(row, "sequence");
            if (!id || !sequence) {
                throw std::runtime_error("falta el id o la secuencia");
            }
            Json payload = parseJson(text("payload").toStdString());
            if (!payload.is_object()) {
                throw std::runtime_error("el contenido no es un objeto");
            }
            // The arguments are evaluated in no fixed order, so when two columns are missing,
            // either may be the one named. The event is added only once they have all been read,
            // so a failure there leaves no half-made entry.
            events.emplace_back(*id, eventTypeFromKey(text("type")), text("organization_id"),
                                text("branch_id"), text("register_id"), text("user_id"), text("source"),
                                *sequence, Timestamp::parseIso(text("occurred_at")), std::move(payload));
        } catch (const std::exception &error) {
            skipped << QStringLiteral("%1: %2").arg(nameOf(id), QString::fromUtf8(error.what()));
        }
    }
    return events;
}

ReplayOutcome replayEvents(AppDatabase &database, const std::vector<Event> &events, const ReplayTools &tools)
{
    // With no events the read models are not built, so their migrations do not run either.
    if (events.empty()) {
        return {};
    }
    EventReplay replay(database, tools);
    // Events are applied in the order given and nothing here sorts them, so the caller must pass
    // them in the order they should take effect.
    for (const Event &event : events) {
        replay.apply(event);
    }
    return replay.finish();
}

} // namespace RestoreReconcile

// Nothing touches the database yet. The database and the clock, ids and hasher inside tools are
// held by reference and must outlive this object.
EventReplay::EventReplay(AppDatabase &database, const ReplayTools &tools)
    : _database(database)
    , _tools(tools)
{
}

// Defined here because the header only forward-declares ReplayStores and SQLite::Transaction, and
// unique_ptr needs the full types to delete them. The transaction is declared last of the two, so
// it goes first and rolls back if it was not committed, while the read models still exist.
EventReplay::~EventReplay() = default;

void EventReplay::apply(const Event &event)
{
    // The stores come first because their constructor runs the migrations; the transaction then
    // covers the events alone.
    if (!_stores) {
        _stores = std::make_unique<ReplayStores>(_database, _tools);
        _unit = std::make_unique<SQLite::Transaction>(_database.connection());
    }
    // Taken for every event of a whole log: its statements are prepared once.
    ScopedSavepoint one(_database, "replayed_event");
    try {
        _stores->apply(event);
        one.release();
        // Counted after the release, so an event that fails is never included. Of three events
        // where the second throws, applied ends at 2 and skipped holds one entry.
        ++_outcome.applied;
    } catch (const std::exception &error) {
        // Undoes whatever the event had written before it failed, and leaves the outer transaction
        // open for the events that follow.
        one.rollback();
        _outcome.skipped << QStringLiteral("%1 (%2): %3")
                                .arg(event.id(), eventTypeKey(event.type()), QString::fromUtf8(error.what()));
    }
}

// Must be the last call. The stores stay built afterwards, so a later apply would not begin a new
// transaction. With no event applied there is nothing to commit and the outcome is empty.
ReplayOutcome EventReplay::finish()
{
    if (_unit) {
        _unit->commit();
        _unit.reset();
    }
    for (const QString &skipped : _outcome.skipped) {
        qCWarning(restoreLog) << "Operación no aplicada al restaurar:" << skipped;
    }
    return _outcome;
}
