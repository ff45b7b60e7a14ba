/*
 * Keeps suppliers, the goods they deliver and the payments made to them in SQLite tables that
 * follow an event log. A local change is handed to the event recorder, whose callback writes the
 * rows with values taken from the event, while events passed to applyEvent end in the same write
 * helpers. A delivery or payment may also withdraw cash from the drawer, and a delivery may add
 * stock, all inside one unit of work. What is owed to a supplier has no column: it is summed from
 * deliveries and payments at each read. migrate has to run first, since the other methods rely on
 * its tables.
 */
#include "data/suppliers/supplier_repository.h"

#include "data/cash/cash_movement_book.h"
#include "data/cash/cash_movement_repository.h"
#include "data/catalog/last_writer_wins.h"
#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/sql_values.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "domain/events/event.h"
#include "domain/events/payload_values.h"
#include "domain/events/supplier_events.h"

#include <QSet>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

// supplier_deliveries has no foreign key to suppliers, unlike supplier_products, so a delivery can
// be stored before its supplier is known here. Columns added to these tables later belong in
// migrate, because CREATE TABLE IF NOT EXISTS leaves an existing table as it is.
const char *const supplierDdl[] = {
    "CREATE TABLE IF NOT EXISTS suppliers ("
    " id TEXT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " contact TEXT,"
    " phone TEXT,"
    " notes TEXT,"
    " schedule TEXT,"
    " active INTEGER NOT NULL DEFAULT 1,"
    " updated_at TEXT NOT NULL,"
    " source TEXT NOT NULL DEFAULT 'register')",
    "CREATE TABLE IF NOT EXISTS supplier_products ("
    " supplier_id TEXT NOT NULL REFERENCES suppliers (id) ON DELETE CASCADE,"
    " product_id TEXT NOT NULL,"
    " PRIMARY KEY (supplier_id, product_id))",
    "CREATE INDEX IF NOT EXISTS idx_supplier_products_product ON supplier_products (product_id)",
    "CREATE TABLE IF NOT EXISTS supplier_deliveries ("
    " id TEXT PRIMARY KEY,"
    " supplier_id TEXT NOT NULL,"
    " total INTEGER NOT NULL,"
    " paid_amount INTEGER NOT NULL DEFAULT 0,"
    " payment_method TEXT,"
    " reference TEXT,"
    " occurred_at TEXT NOT NULL,"
    " event_id TEXT)",
};

// Run after supplierDdl, whose supplier_deliveries table the first index and the lines refer to.
// The lines have no key of their own, so nothing in this table stops duplicates: insertDelivery
// has to keep them out.
const char *const deliveryDdl[] = {
    "CREATE INDEX IF NOT EXISTS idx_supplier_deliveries_supplier ON supplier_deliveries (supplier_id, "
    "occurred_at)",
    "CREATE TABLE IF NOT EXISTS supplier_delivery_lines ("
    " delivery_id TEXT NOT NULL REFERENCES supplier_deliveries (id) ON DELETE CASCADE,"
    " product_id TEXT NOT NULL,"
    " description TEXT NOT NULL,"
    " quantity REAL NOT NULL,"
    " unit_cost INTEGER NOT NULL)",
    // Price history and the product drawer look lines up by product.
    "CREATE INDEX IF NOT EXISTS idx_supplier_delivery_lines_product ON supplier_delivery_lines (product_id)",
    "CREATE TABLE IF NOT EXISTS supplier_payments ("
    " id TEXT PRIMARY KEY,"
    " supplier_id TEXT NOT NULL,"
    " amount INTEGER NOT NULL,"
    " method TEXT NOT NULL,"
    " reference TEXT,"
    " occurred_at TEXT NOT NULL)",
};

// A minute either way, in microseconds, inclusive.
constexpr qint64 deliveredByWindow = 60000000;

// Gives optional text one stored form, so that queries and screens meet either NULL or real text:
// "  A-12 " becomes "A-12", while "   " and a missing value both become null.
std::optional<QString> blankToNull(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

std::string scheduleText(const VisitSchedule &schedule)
{
    return dumpJson(schedule.toJson());
}

// Null or empty text yields a default schedule, the same result as text that fails to parse, so
// callers cannot tell the three cases apart.
VisitSchedule scheduleFrom(const std::optional<QString> &text)
{
    if (!text || text->isEmpty()) {
        return {};
    }
    try {
        return VisitSchedule::fromJson(parseJson(text->toStdString()));
    } catch (const std::exception &) {
        // A schedule that cannot be read is shown as none rather than hiding the supplier.
        return {};
    }
}

} // namespace

SupplierRepository::SupplierRepository(AppDatabase &database, EventRecorder recordEvent, EventUnit together,
                                       CashMovementRepository &cash, const Clock &clock, UlidGenerator &ids)
    : _db(database.connection())
    , _recordEvent(std::move(recordEvent))
    , _together(std::move(together))
    , _cash(cash)
    , _clock(clock)
    , _ids(ids)
{
}

// Can be run again on an existing database, because each statement skips what is already there.
// The order matters: tables first, then the columns added to them, then the tables and indexes
// that build on them.
void SupplierRepository::migrate()
{
    for (const char *statement : supplierDdl) {
        _db.exec(statement);
    }
    // Neither column appears in the CREATE TABLE statements, so new databases get them here as
    // well as old ones. upsert and insertDelivery name them in their SQL and would fail without
    // this step.
    AppDatabase::migrateAddColumnIfMissing(_db, "suppliers", "email", "TEXT");
    AppDatabase::migrateAddColumnIfMissing(_db, "supplier_deliveries", "purchase_order_id", "TEXT");
    for (const char *statement : deliveryDdl) {
        _db.exec(statement);
    }
}

// Overwrites the whole supplier, links included, with no check of which version is newer:
// applyEvent decides that before calling. A savepoint is used because SQLite transactions do not
// nest and the caller may already have one open. The supplier's balance is not written, as it is
// derived on reading.
void SupplierRepository::upsert(const Supplier &supplier, const QString &source, Timestamp at)
{
    ScopedSavepoint savepoint(_db, "supplier_upsert");
    SQLite::Statement row(_db,
                          "INSERT INTO suppliers (id, name, contact, phone, notes, email, schedule, active, "
                          "updated_at, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                          "ON CONFLICT (id) DO UPDATE SET name = excluded.name, "
                          "contact = excluded.contact, phone = excluded.phone, notes = excluded.notes, "
                          "email = excluded.email, schedule = excluded.schedule, "
                          "active = excluded.active, updated_at = excluded.updated_at, "
                          "source = excluded.source");
    bindText(row, 1, supplier.id);
    bindText(row, 2, supplier.name.trimmed());
    bindOptional(row, 3, blankToNull(supplier.contact));
    bindOptional(row, 4, blankToNull(supplier.phone));
    bindOptional(row, 5, blankToNull(supplier.notes));
    bindOptional(row, 6, blankToNull(supplier.email));
    row.bind(7, scheduleText(supplier.schedule));
    row.bind(8, supplier.active ? 1 : 0);
    bindText(row, 9, at.toIso());
    bindText(row, 10, source);
    row.exec();

    // The links are replaced as a set, so products taken off the supplier disappear. With A and B
    // stored and B, C, C given, B and C remain; OR IGNORE absorbs the repeated C, which would
    // otherwise break the primary key.
    SQLite::Statement clear(_db, "DELETE FROM supplier_products WHERE supplier_id = ?");
    bindText(clear, 1, supplier.id);
    clear.exec();
    SQLite::Statement link(_db,
                           "INSERT OR IGNORE INTO supplier_products (supplier_id, product_id) VALUES (?, ?)");
    for (const QString &productId : supplier.productIds) {
        bindText(link, 1, supplier.id);
        bindText(link, 2, productId);
        link.exec();
        // A stepped SQLite statement must be reset before new values can be bound for the next
        // product.
        link.reset();
    }
    savepoint.release();
}

// The row takes its source and time from the recorded event, so a later event from elsewhere is
// compared with the same values that were logged. The result is read back from the database and
// therefore shows the trimmed texts and the current balance rather than the caller's object.
Supplier SupplierRepository::save(const Supplier &supplier)
{
    _recordEvent(EventType::supplierSaved, supplierSavedPayload(supplier),
                 [&](const Event &event) { upsert(supplier, event.source(), event.occurredAt()); });
    return existing(supplier.id);
}

// Nothing is deleted: the supplier keeps its deliveries, payments and links and can still be found
// by id, but list and suppliersOf leave it out. Going through save records the change as an
// ordinary supplier event. An unknown id throws StateError.
Supplier SupplierRepository::deactivate(const QString &supplierId)
{
    std::optional<Supplier> supplier = findById(supplierId);
    if (!supplier) {
        throw StateError(QStringLiteral("No existe el proveedor ") + supplierId);
    }
    supplier->active = false;
    return save(*supplier);
}

// Takes the money out of the drawer and returns the id of the withdrawal's event, which the
// delivery or payment then carries in its own event. Call it inside _together, as both callers do,
// so the withdrawal cannot outlive a failure of what it pays for. For an unknown supplier the id
// stands in as the counterparty's name.
QString SupplierRepository::cashOut(qint64 amount, const QString &shiftId, const QString &supplierId)
{
    const std::optional<Supplier> supplier = findById(supplierId);
    const QString counterparty = supplier ? supplier->name : supplierId;
    const CashMovement movement =
        CashMovementBook(_cash, _recordEvent)
            .record(CashMovementRequest{CashMovementType::withdrawal, amount,
                                        CashMovementReason::supplierPayment, QString(), counterparty},
                    shiftId);
    return *movement.eventId;
}

// Both checks run before the unit opens, so a rejected draft writes nothing. The payment may cover
// part of the total: 400 paid on a delivery of 1000 adds 600 to the balance. Without stock no
// inventory movements are made, and without a shift a cash payment is recorded but no withdrawal
// is.
Supplier SupplierRepository::recordDelivery(const DeliveryDraft &draft, StockSqlite *stock,
                                            const std::optional<QString> &shiftId,
                                            const DeliveryPayment &payment,
                                            const std::optional<QString> &purchaseOrderId)
{
    if (draft.lines().empty()) {
        throw ArgumentError(QStringLiteral("Una entrega sin renglones no es una entrega"));
    }
    const qint64 total = draft.total();
    if (payment.amount < 0 || payment.amount > total) {
        throw ArgumentError(QStringLiteral("paidAmount"), QStringLiteral("Se paga entre cero y el total"));
    }

    // The drawer withdrawal, the delivery and its stock movements are one business fact: a failure
    // part-way leaves none of them behind, and none is announced before all of them are kept.
    const QString &supplierId = draft.supplierId();
    // The order inside follows the data: the withdrawal comes first because the delivery's event
    // carries its event id, and the stock movements come last.
    _together([&] {
        std::optional<QString> cashEventId;
        if (payment.amount >= 1 && payment.method == SupplierPaymentMethod::cash && shiftId) {
            cashEventId = cashOut(payment.amount, *shiftId, supplierId);
        }

        // Chosen before the event exists because the payload and the local row must share it.
        // Whoever applies the event stores the delivery under the same id, which is how a repeat
        // is recognised.
        const QString deliveryId = _ids.next().toLower();
        Json payload = supplierDeliveryPayload(draft, deliveryId, payment.method, payment.amount);
        if (cashEventId) {
            payload["cashMovementEventId"] = cashEventId->toStdString();
        }
        if (purchaseOrderId) {
            payload["purchaseOrderId"] = purchaseOrderId->toStdString();
        }
        // The payment's own reference travels only in the event. The reference column of the
        // delivery row holds the draft's reference instead.
        const std::optional<QString> paymentReference = blankToNull(payment.reference);
        if (payment.amount > 0 && paymentReference) {
            payload["paymentReference"] = paymentReference->toStdString();
        }
        // A delivery taken wholly on credit stores no method, even though the payment argument
        // still carries one.
        const std::optional<QString> method =
            payment.amount >= 1 ? std::optional(supplierPaymentMethodKey(payment.method)) : std::nullopt;
        // The last argument makes a clash of ids an error here: the id has just been generated, so
        // an existing row would not be a repeat of this delivery.
        _recordEvent(EventType::supplierDelivery, std::move(payload), [&](const Event &event) {
            insertDelivery(deliveryId, supplierId, total, payment.amount, method,
                           blankToNull(draft.reference()), event, purchaseOrderId, draft.lines(), false);
        });

        if (stock != nullptr) {
            // Each line makes its own movement, with its own cost, expiry and lot, even when a
            // product appears twice. The movement is stored first because the event's payload is
            // built from it; the event's id is then written back to the movement.
            for (const SupplierDeliveryLine &line : draft.lines()) {
                MovementDetails details;
                details.reason = InventoryReason::purchase;
                details.unitCost = line.unitCost;
                details.expiresAt = line.expiresAt;
                details.lotCode = line.lot;
                const InventoryMovement movement =
                    stock->record(line.productId, InventoryMovementType::inbound, line.quantity, details);
                _recordEvent(EventType::inventoryMovement, StockSqlite::payloadFor(movement),
                             [&](const Event &event) { stock->attachEvent(movement.id, event.id()); });
            }
        }
    });
    return existing(supplierId);
}

// Shared by local deliveries and applied events. With ignoreExisting, an id already stored leaves
// both the row and its lines untouched, so applying the same event twice does not double the debt.
void SupplierRepository::insertDelivery(const QString &deliveryId, const QString &supplierId, qint64 total,
                                        qint64 paidAmount, const std::optional<QString> &method,
                                        const std::optional<QString> &reference, const Event &event,
                                        const std::optional<QString> &purchaseOrderId,
                                        const std::vector<SupplierDeliveryLine> &lines, bool ignoreExisting)
{
    ScopedSavepoint savepoint(_db, "supplier_delivery_rows");
    // RETURNING tells the two outcomes apart: an inserted row yields one result, while a row
    // skipped by OR IGNORE yields none and makes executeStep return false.
    SQLite::Statement row(_db, std::string("INSERT ") + (ignoreExisting ? "OR IGNORE " : "")
                                   + "INTO supplier_deliveries (id, supplier_id, total, paid_amount, "
                                     "payment_method, reference, occurred_at, event_id, purchase_order_id) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
    bindText(row, 1, deliveryId);
    bindText(row, 2, supplierId);
    row.bind(3, static_cast<int64_t>(total));
    row.bind(4, static_cast<int64_t>(paidAmount));
    bindOptional(row, 5, method);
    bindOptional(row, 6, reference);
    bindText(row, 7, event.occurredAt().toIso());
    bindText(row, 8, event.id());
    bindOptional(row, 9, purchaseOrderId);
    if (!row.executeStep()) {
        // Already received here: the lines are not inserted twice.
        savepoint.release();
        return;
    }
    // The returned row leaves the insert open after its single step, and SQLite refuses to release
    // a savepoint while a writing statement is still in progress.
    row.reset();
    SQLite::Statement insertLine(_db,
                                 "INSERT INTO supplier_delivery_lines (delivery_id, product_id, description, "
                                 "quantity, unit_cost) VALUES (?, ?, ?, ?, ?)");
    for (const SupplierDeliveryLine &line : lines) {
        bindText(insertLine, 1, deliveryId);
        bindText(insertLine, 2, line.productId);
        bindText(insertLine, 3, line.description);
        insertLine.bind(4, line.quantity);
        insertLine.bind(5, static_cast<int64_t>(line.unitCost));
        insertLine.exec();
        insertLine.reset();
    }
    savepoint.release();
}

// The event's id is the primary key, so applying the same payment event again changes nothing.
void SupplierRepository::insertPayment(const QString &eventId, const QString &supplierId, qint64 amount,
                                       const QString &method, const std::optional<QString> &reference,
                                       Timestamp at)
{
    SQLite::Statement row(_db, "INSERT OR IGNORE INTO supplier_payments (id, supplier_id, amount, method, "
                               "reference, occurred_at) VALUES (?, ?, ?, ?, ?, ?)");
    bindText(row, 1, eventId);
    bindText(row, 2, supplierId);
    row.bind(3, static_cast<int64_t>(amount));
    bindText(row, 4, method);
    bindOptional(row, 5, reference);
    bindText(row, 6, at.toIso());
    row.exec();
}

// The amount must be at least 1 but is not compared with the debt: paying 500 when 300 is owed
// leaves a balance of -200. Cash with a shift also makes a drawer withdrawal; cash without one, or
// another method, records only the payment.
Supplier SupplierRepository::pay(qint64 amount, const QString &supplierId, SupplierPaymentMethod method,
                                 const QString &reference, const std::optional<QString> &shiftId)
{
    if (amount < 1) {
        throw ArgumentError(QStringLiteral("amount"), QStringLiteral("Un pago mueve más que cero"));
    }
    // The drawer withdrawal and the payment are one fact of the log: neither is kept, nor announced,
    // without the other.
    _together([&] {
        std::optional<QString> cashEventId;
        if (method == SupplierPaymentMethod::cash && shiftId) {
            cashEventId = cashOut(amount, *shiftId, supplierId);
        }
        const std::optional<QString> trimmed = blankToNull(reference);
        const SupplierPayment payment{supplierId, amount, supplierPaymentMethodKey(method), trimmed,
                                      cashEventId};
        _recordEvent(EventType::supplierPayment, payment.toJson(), [&](const Event &event) {
            insertPayment(event.id(), supplierId, amount, supplierPaymentMethodKey(method), trimmed,
                          event.occurredAt());
        });
    });
    return existing(supplierId);
}

// Writes tables only, without recording events, moving cash or adding stock. Suppliers can change,
// so the newer version wins; deliveries and payments are facts that are inserted once and then
// ignored, whatever order they arrive in.
void SupplierRepository::applyEvent(const Event &event)
{
    const Json &payload = event.payload();
    switch (event.type()) {
    case EventType::supplierSaved: {
        const Supplier supplier = supplierSavedFromJson(payload);
        SQLite::Statement stored(_db, "SELECT updated_at FROM suppliers WHERE id = ?");
        bindText(stored, 1, supplier.id);
        if (stored.executeStep()) {
            const std::optional<Timestamp> storedAt = optionalTime(stored.getColumn(0));
            // A stored version that newWins does not rank below the event stays as it is, links
            // included. Without a stored time there is nothing to compare, and the event is
            // written.
            if (storedAt && !newWins(event.occurredAt(), event.source(), *storedAt)) {
                return;
            }
        }
        // Ends the read of the row that upsert is about to rewrite.
        stored.reset();
        upsert(supplier, event.source(), event.occurredAt());
        return;
    }
    case EventType::supplierDelivery: {
        const SupplierDeliveryReading delivery = SupplierDeliveryReading::fromJson(payload);
        insertDelivery(delivery.deliveryId, delivery.supplierId, delivery.total, delivery.paidAmount,
                       delivery.paymentMethod, delivery.reference, event, delivery.purchaseOrderId,
                       delivery.lines, true);
        return;
    }
    case EventType::supplierPayment: {
        const SupplierPayment payment = SupplierPayment::fromJson(payload);
        insertPayment(event.id(), payment.supplierId, payment.amount, payment.method, payment.reference,
                      event.occurredAt());
        return;
    }
    default:
        return;
    }
}

Supplier SupplierRepository::existing(const QString &supplierId)
{
    if (std::optional<Supplier> supplier = findById(supplierId)) {
        return *supplier;
    }
    throw StateError(QStringLiteral("No existe el proveedor ") + supplierId);
}

namespace {

// findById reads these columns by position, so a change of order here must be matched there.
// Naming them also keeps the positions independent of the table, where email was added at the end.
const char *const supplierColumns =
    "SELECT id, name, contact, phone, notes, email, schedule, active FROM suppliers";

} // namespace

// Finds inactive suppliers too, which deactivate and old deliveries depend on. Product ids come
// back sorted, not in the order they were saved.
std::optional<Supplier> SupplierRepository::findById(const QString &supplierId)
{
    SQLite::Statement query(_db, std::string(supplierColumns) + " WHERE id = ?");
    bindText(query, 1, supplierId);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    Supplier supplier;
    supplier.id = textOf(query.getColumn(0));
    supplier.name = textOf(query.getColumn(1));
    supplier.contact = optionalText(query.getColumn(2));
    supplier.phone = optionalText(query.getColumn(3));
    supplier.notes = optionalText(query.getColumn(4));
    supplier.email = optionalText(query.getColumn(5));
    supplier.schedule = scheduleFrom(optionalText(query.getColumn(6)));
    supplier.active = query.getColumn(7).getInt() == 1;
    query.reset();

    SQLite::Statement products(_db, "SELECT product_id FROM supplier_products WHERE supplier_id = ? "
                                    "ORDER BY product_id");
    bindText(products, 1, supplierId);
    while (products.executeStep()) {
        supplier.productIds.append(textOf(products.getColumn(0)));
    }
    supplier.balance = balanceOf(supplierId);
    return supplier;
}

// Active suppliers only. Each one is loaded through findById, which runs four queries: the row,
// the links and the two sums of the balance. NOCASE folds ASCII letters only, so a name starting
// with "Á" sorts after "Z".
std::vector<Supplier> SupplierRepository::list()
{
    std::vector<Supplier> suppliers;
    SQLite::Statement ids(_db, "SELECT id FROM suppliers WHERE active = 1 ORDER BY name COLLATE NOCASE");
    while (ids.executeStep()) {
        if (std::optional<Supplier> supplier = findById(textOf(ids.getColumn(0)))) {
            suppliers.push_back(std::move(*supplier));
        }
    }
    return suppliers;
}

// Goes by the links saved with the supplier, not by what it has delivered: a delivery alone does
// not add a supplier here.
std::vector<Supplier> SupplierRepository::suppliersOf(const QString &productId)
{
    std::vector<Supplier> suppliers;
    SQLite::Statement ids(_db,
                          "SELECT s.id FROM suppliers s JOIN supplier_products p ON p.supplier_id = s.id "
                          "WHERE p.product_id = ? AND s.active = 1 ORDER BY s.name COLLATE NOCASE");
    bindText(ids, 1, productId);
    while (ids.executeStep()) {
        if (std::optional<Supplier> supplier = findById(textOf(ids.getColumn(0)))) {
            suppliers.push_back(std::move(*supplier));
        }
    }
    return suppliers;
}

// Money paid on delivery sits in paid_amount and later payments in their own table, so nothing is
// counted twice. Deliveries of 1000 with 400 paid and 500 with none paid owe 1100; a later payment
// of 300 leaves 800. The coalesce turns the NULL that sum gives over no rows into 0.
qint64 SupplierRepository::balanceOf(const QString &supplierId)
{
    SQLite::Statement owed(_db, "SELECT coalesce(sum(total - paid_amount), 0) FROM supplier_deliveries "
                                "WHERE supplier_id = ?");
    bindText(owed, 1, supplierId);
    owed.executeStep();
    const qint64 delivered = owed.getColumn(0).getInt64();
    SQLite::Statement paid(_db,
                           "SELECT coalesce(sum(amount), 0) FROM supplier_payments WHERE supplier_id = ?");
    bindText(paid, 1, supplierId);
    paid.executeStep();
    return delivered - paid.getColumn(0).getInt64();
}

// Merges both tables, newest first. The sort is stable and deliveries are added first, so at equal
// times a delivery comes before a payment. A payment's reference here is the label of its method,
// not the reference stored with it.
std::vector<SupplierMovement> SupplierRepository::history(const QString &supplierId)
{
    std::vector<SupplierMovement> movements;
    SQLite::Statement deliveries(_db,
                                 "SELECT occurred_at, total, paid_amount, reference FROM supplier_deliveries "
                                 "WHERE supplier_id = ?");
    bindText(deliveries, 1, supplierId);
    while (deliveries.executeStep()) {
        SupplierMovement movement;
        movement.kind = SupplierMovementKind::delivery;
        movement.occurredAt = Timestamp::parseIso(textOf(deliveries.getColumn(0)));
        movement.amount = deliveries.getColumn(1).getInt64();
        movement.paid = deliveries.getColumn(2).getInt64();
        movement.reference = optionalText(deliveries.getColumn(3));
        movements.push_back(std::move(movement));
    }
    SQLite::Statement payments(
        _db, "SELECT occurred_at, amount, method FROM supplier_payments WHERE supplier_id = ?");
    bindText(payments, 1, supplierId);
    while (payments.executeStep()) {
        SupplierMovement movement;
        movement.kind = SupplierMovementKind::payment;
        movement.occurredAt = Timestamp::parseIso(textOf(payments.getColumn(0)));
        movement.amount = payments.getColumn(1).getInt64();
        movement.paid = movement.amount;
        movement.reference =
            supplierPaymentMethodLabel(supplierPaymentMethodFromKey(textOf(payments.getColumn(2))));
        movements.push_back(std::move(movement));
    }
    std::stable_sort(
        movements.begin(), movements.end(),
        [](const SupplierMovement &a, const SupplierMovement &b) { return a.occurredAt > b.occurredAt; });
    return movements;
}

// The latest 200 deliveries of all suppliers. The left join keeps those whose supplier has no row,
// and these get the fallback name; a deactivated supplier still has its row and shows its own.
// Times are compared as text without the final Z, because Z sorts after the decimal point:
// "10:00:00Z" would otherwise count as later than "10:00:00.5Z".
std::vector<SupplierDeliverySummary> SupplierRepository::deliveries()
{
    std::vector<SupplierDeliverySummary> result;
    SQLite::Statement query(
        _db,
        "SELECT d.id, (SELECT count(*) FROM supplier_delivery_lines l WHERE l.delivery_id = d.id), "
        "d.occurred_at, d.paid_amount, d.reference, s.name, d.total FROM supplier_deliveries d "
        "LEFT JOIN suppliers s ON s.id = d.supplier_id ORDER BY rtrim(d.occurred_at, 'Z') DESC LIMIT 200");
    while (query.executeStep()) {
        SupplierDeliverySummary summary;
        summary.id = textOf(query.getColumn(0));
        summary.lines = query.getColumn(1).getInt();
        summary.occurredAt = Timestamp::parseIso(textOf(query.getColumn(2)));
        summary.paidAmount = query.getColumn(3).getInt64();
        summary.reference = optionalText(query.getColumn(4));
        summary.supplierName =
            optionalText(query.getColumn(5)).value_or(QStringLiteral("Proveedor dado de baja"));
        summary.total = query.getColumn(6).getInt64();
        result.push_back(std::move(summary));
    }
    return result;
}

// Ordered by rowid, which is the order the lines were inserted in. Expiry and lot are not columns
// of this table, so the returned lines leave them at their defaults.
std::vector<SupplierDeliveryLine> SupplierRepository::deliveryLines(const QString &deliveryId)
{
    std::vector<SupplierDeliveryLine> lines;
    SQLite::Statement query(
        _db, "SELECT product_id, description, quantity, unit_cost FROM supplier_delivery_lines "
             "WHERE delivery_id = ? ORDER BY rowid");
    bindText(query, 1, deliveryId);
    while (query.executeStep()) {
        SupplierDeliveryLine line;
        line.productId = textOf(query.getColumn(0));
        line.description = textOf(query.getColumn(1));
        line.quantity = query.getColumn(2).getDouble();
        line.unitCost = query.getColumn(3).getInt64();
        lines.push_back(std::move(line));
    }
    return lines;
}

// When a delivery holds the product twice, or two deliveries share a time, the line inserted last
// wins through its rowid.
std::optional<SupplierDeliveryLine> SupplierRepository::lastDelivery(const QString &supplierId,
                                                                     const QString &productId)
{
    SQLite::Statement query(
        _db, "SELECT l.product_id, l.description, l.quantity, l.unit_cost "
             "FROM supplier_delivery_lines l JOIN supplier_deliveries d ON d.id = l.delivery_id "
             "WHERE d.supplier_id = ? AND l.product_id = ? "
             "ORDER BY rtrim(d.occurred_at, 'Z') DESC, l.rowid DESC LIMIT 1");
    bindText(query, 1, supplierId);
    bindText(query, 2, productId);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    SupplierDeliveryLine line;
    line.productId = textOf(query.getColumn(0));
    line.description = textOf(query.getColumn(1));
    line.quantity = query.getColumn(2).getDouble();
    line.unitCost = query.getColumn(3).getInt64();
    return line;
}

// Null means this supplier has no stored delivery of the product, which differs from a cost of 0.
std::optional<qint64> SupplierRepository::lastCost(const QString &supplierId, const QString &productId)
{
    const std::optional<SupplierDeliveryLine> line = lastDelivery(supplierId, productId);
    return line ? std::optional(line->unitCost) : std::nullopt;
}

// Matches by time, as no id links the two. For 10:05:00 a delivery at 10:04:10 is 50,000,000
// microseconds away and matches; one at 10:03:50 is 70,000,000 away and does not. The search runs
// from the newest, so with several in the window the latest wins, not the nearest. Only the
// product's last 20 deliveries from suppliers on file are examined, so an older moment yields
// null.
std::optional<QString> SupplierRepository::deliveredBy(const QString &productId, Timestamp at)
{
    SQLite::Statement query(
        _db, "SELECT d.occurred_at, s.name FROM supplier_deliveries d "
             "JOIN suppliers s ON s.id = d.supplier_id "
             "WHERE d.id IN (SELECT delivery_id FROM supplier_delivery_lines WHERE product_id = ?) "
             "ORDER BY rtrim(d.occurred_at, 'Z') DESC LIMIT 20");
    bindText(query, 1, productId);
    while (query.executeStep()) {
        const Timestamp deliveredAt = Timestamp::parseIso(textOf(query.getColumn(0)));
        if (std::abs(deliveredAt.micros() - at.micros()) <= deliveredByWindow) {
            return textOf(query.getColumn(1));
        }
    }
    return std::nullopt;
}
