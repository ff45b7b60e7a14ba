/*
 * Projects sale, customer and credit payment events into the tables behind customer accounts.
 * apply() routes each event to a handler, which writes customers, purchases, movements (charge,
 * payment, refund) and the allocations that tie a payment or refund to a sale. Rows carry the id
 * of the event that produced them, so a void or refund can find a sale's charge by the sale's
 * event id. Inserts use OR IGNORE, leaving a row already stored under the same key as it is.
 * Handlers that write several related rows do so inside a savepoint, whose release() is reached
 * only if the writes succeed.
 */
#include "data/customers/customer_ledger_projection.h"

#include "data/database/scoped_savepoint.h"
#include "data/sql_values.h"
#include "domain/base/text_fold.h"
#include "domain/customers/customer_credit.h"
#include "domain/events/credit_payment.h"
#include "domain/events/customer_events.h"
#include "domain/events/event.h"
#include "domain/events/sale_recorded.h"
#include "domain/events/sale_reversal_events.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

// A later event wins; one at the same instant wins only from the server, which settles ties
// between registers. A row without a readable stamp takes any event.
bool newWins(const Event &event, const std::optional<Timestamp> &storedAt)
{
    if (!storedAt) {
        return true;
    }
    return event.occurredAt() > *storedAt
           || (event.occurredAt() == *storedAt && event.source() == QLatin1String("cloud"));
}

} // namespace

// The statement cache works on the same connection as _db, so inserts made through it fall inside
// the savepoints opened on _db.
CustomerLedgerProjection::CustomerLedgerProjection(SQLite::Database &db)
    : _db(db)
    , _statements(db)
{
}

void CustomerLedgerProjection::apply(const Event &event)
{
    switch (event.type()) {
    case EventType::saleRecorded:
        return applySaleRecorded(event);
    case EventType::saleVoided:
        return applySaleVoided(event);
    case EventType::saleRefunded:
        return applySaleRefunded(event);
    case EventType::customerSaved:
        return applyCustomerSaved(event);
    case EventType::creditPayment:
        return applyCreditPayment(event);
    // Other event types do not concern customer accounts and leave the tables untouched.
    default:
        return;
    }
}

// Records each sale that names a customer as a purchase, and adds a charge only for the part left
// on credit. A sale of 500 with 200 on credit gives a purchase with total 500 and credit 200, plus
// a charge of 200; one paid in full gives the purchase alone.
void CustomerLedgerProjection::applySaleRecorded(const Event &event)
{
    // Most sales name no customer: they are passed over without a copy of their payload.
    if (!event.payload().is_object() || !SaleRecorded::customerIdOf(event.payload())) {
        return;
    }
    const SaleRecorded sale = SaleRecorded::fromJsonInPlace(event.payload());
    const std::optional<QString> customerId = sale.customerId();
    const qint64 credit = creditPortionOf(sale);
    const QString receipt = sale.receiptNumber().value_or(QString());
    SavepointUnlessInUnit savepoint(_statements, "customer_sale");
    {
        SQLite::Statement &purchase = _statements.prepared(
            "INSERT OR IGNORE INTO customer_purchases (event_id, customer_id, receipt_number, total, credit,"
            " occurred_at) VALUES (?, ?, ?, ?, ?, ?)");
        // The prepared statement is shared and kept for later events, so it is reset when this
        // inner block ends, before the movement is written and the savepoint released.
        ResetOnExit reset(purchase);
        purchase.bind(1, utf8(event.id()));
        purchase.bind(2, utf8(*customerId));
        purchase.bind(3, utf8(receipt));
        purchase.bind(4, static_cast<int64_t>(sale.total()));
        purchase.bind(5, static_cast<int64_t>(credit));
        purchase.bind(6, utf8(event.occurredAt().toIso()));
        purchase.exec();
    }
    if (credit > 0) {
        // The charge takes the sale's own event id, the key by which applySaleVoided and
        // applySaleRefunded look it up.
        recordMovement(event, *customerId, "charge", credit, receipt);
    }
    savepoint.release();
}

// Payment movements stay: what they had paid on the voided ticket becomes unallocated and settles
// the customer's other tickets when they are read.
void CustomerLedgerProjection::applySaleVoided(const Event &event)
{
    const std::optional<QString> saleId = reversedSaleEventId(event.payload());
    // Without a sale id there is nothing to undo, so the event is passed over.
    if (!saleId) {
        return;
    }
    // The order matters: refund movements are found through credit_allocations, so the allocations
    // must go last. For a sale with a charge of 200, a refund of 50 and a payment of 100 allocated
    // to it, the charge, the purchase, the refund and both allocations go, while the payment
    // movement stays. Each statement takes exactly one parameter, the sale's event id, because the
    // loop binds nothing else.
    const char *const deletions[] = {
        "DELETE FROM customer_movements WHERE event_id = ? AND kind = 'charge'",
        "DELETE FROM customer_purchases WHERE event_id = ?",
        "DELETE FROM customer_movements WHERE kind = 'refund' AND event_id IN "
        "(SELECT payment_event_id FROM credit_allocations WHERE sale_event_id = ?)",
        "DELETE FROM credit_allocations WHERE sale_event_id = ?",
    };
    ScopedSavepoint savepoint(_db, "customer_void");
    for (const char *sql : deletions) {
        SQLite::Statement deletion(_db, sql);
        deletion.bind(1, utf8(*saleId));
        deletion.exec();
    }
    savepoint.release();
}

// Lowers the customer's debt by the credit part of a refund, never by more than the sale still has
// unrefunded. It writes a refund movement and an allocation to the sale; applySaleVoided needs
// that allocation to find the movement again.
void CustomerLedgerProjection::applySaleRefunded(const Event &event)
{
    const SaleRefundedReading refunded = SaleRefundedReading::fromJson(event.payload());
    const std::optional<QString> &saleId = refunded.saleEventId;
    const qint64 creditAmount = refunded.creditAmount;
    if (!saleId || creditAmount <= 0) {
        return;
    }
    SQLite::Statement charge(_db, "SELECT customer_id, amount, reference FROM customer_movements "
                                  "WHERE event_id = ? AND kind = 'charge'");
    charge.bind(1, utf8(*saleId));
    // No charge means that the sale was not on credit, has been voided or is not recorded here, so
    // there is no debt to reduce.
    if (!charge.executeStep()) {
        return;
    }
    const QString customerId = QString::fromStdString(charge.getColumn(0).getString());
    const qint64 charged = charge.getColumn(1).getInt64();
    const QString reference = QString::fromStdString(charge.getColumn(2).getString());
    // Ends the read before the writes below; the needed values have already been copied out.
    charge.reset();

    // This very event is left out, so applying it again reaches the same refund.
    SQLite::Statement earlier(_db,
                              "SELECT coalesce(sum(a.amount), 0) FROM credit_allocations a "
                              "JOIN customer_movements m ON m.event_id = a.payment_event_id "
                              "AND m.kind = 'refund' WHERE a.sale_event_id = ? AND a.payment_event_id <> ?");
    earlier.bind(1, utf8(*saleId));
    earlier.bind(2, utf8(event.id()));
    earlier.executeStep();
    // With a charge of 200, earlier refunds of 150 and a new credit amount of 80, the refund is
    // min(80, 50) = 50. Once the charge is used up the result is 0 and nothing is written.
    const qint64 refund = std::min(creditAmount, charged - earlier.getColumn(0).getInt64());
    earlier.reset();
    if (refund <= 0) {
        return;
    }
    ScopedSavepoint savepoint(_db, "customer_refund");
    recordMovement(event, customerId, "refund", refund, reference);
    allocate(event.id(), *saleId, refund);
    savepoint.release();
}

// Keeps one row per customer holding the winning save. An event that loses to the stored stamp is
// dropped whole; fields are not merged.
void CustomerLedgerProjection::applyCustomerSaved(const Event &event)
{
    const CustomerSavedReading customer = CustomerSavedReading::fromJson(event.payload());
    const QString &customerId = customer.customerId;
    const QString &name = customer.name;

    SQLite::Statement stored(_db, "SELECT updated_at FROM customers WHERE id = ?");
    stored.bind(1, utf8(customerId));
    if (stored.executeStep()) {
        const std::optional<Timestamp> storedAt =
            Timestamp::tryParseIso(QString::fromStdString(stored.getColumn(0).getString()));
        if (!newWins(event, storedAt)) {
            return;
        }
    }
    stored.reset();

    // The update replaces the listed columns together, so an optional field that the event lacks
    // does not keep its earlier value.
    SQLite::Statement upsert(
        _db,
        "INSERT INTO customers (id, name, normalized_name, given_names, surnames, phone, tax_id, "
        "credit_limit, updated_at, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (id) DO UPDATE SET name = excluded.name, normalized_name = excluded.normalized_name, "
        "given_names = excluded.given_names, surnames = excluded.surnames, phone = excluded.phone, "
        "tax_id = excluded.tax_id, credit_limit = excluded.credit_limit, updated_at = excluded.updated_at, "
        "source = excluded.source");
    upsert.bind(1, utf8(customerId));
    upsert.bind(2, utf8(name));
    // Derived anew from the name on each save, so the two columns cannot drift apart.
    upsert.bind(3, utf8(foldText(name)));
    bindOptional(upsert, 4, customer.givenNames);
    bindOptional(upsert, 5, customer.surnames);
    bindOptional(upsert, 6, customer.phone);
    bindOptional(upsert, 7, customer.taxId);
    upsert.bind(8, static_cast<int64_t>(customer.creditLimit));
    // This is the stamp that newWins compares with the next save, so it must be the event's own
    // time and not the time of writing.
    upsert.bind(9, utf8(event.occurredAt().toIso()));
    upsert.bind(10, utf8(event.source()));
    upsert.exec();
}

// Stores the payment as one movement for its full amount and one allocation per sale it settles. A
// payment of 300 with allocations of 200 and 50 gives a movement of 300 and two allocation rows,
// leaving 50 tied to no sale.
void CustomerLedgerProjection::applyCreditPayment(const Event &event)
{
    // Both readings happen before the savepoint opens, so a payload they reject has written
    // nothing.
    const QString customerId = CreditPaymentReading::requiredCustomerId(event.payload());
    const CreditPaymentReading payment = CreditPaymentReading::fromJson(event.payload());
    ScopedSavepoint savepoint(_db, "customer_payment");
    // For payments the reference column holds the method, "cash" when the event names none.
    recordMovement(event, customerId, "payment", payment.amount,
                   payment.method.value_or(QStringLiteral("cash")));
    for (const CreditAllocation &allocation : payment.allocations) {
        allocate(event.id(), allocation.saleEventId, allocation.amount);
    }
    savepoint.release();
}

// The amount is stored as passed, without a sign of its own, so kind tells whether it raises or
// lowers the debt. The meaning of reference also follows kind: the receipt number for charges and
// refunds, the payment method for payments. Callers open the savepoint, since a movement usually
// belongs with other rows.
void CustomerLedgerProjection::recordMovement(const Event &event, const QString &customerId, const char *kind,
                                              qint64 amount, const QString &reference)
{
    SQLite::Statement &insert =
        _statements.prepared("INSERT OR IGNORE INTO customer_movements (event_id, customer_id, kind, amount, "
                             "reference, occurred_at) VALUES (?, ?, ?, ?, ?, ?)");
    // Frees the shared statement for the next movement on every way out, including an exception.
    ResetOnExit reset(insert);
    insert.bind(1, utf8(event.id()));
    insert.bind(2, utf8(customerId));
    insert.bind(3, kind);
    insert.bind(4, static_cast<int64_t>(amount));
    insert.bind(5, utf8(reference));
    insert.bind(6, utf8(event.occurredAt().toIso()));
    insert.exec();
}

// Refunds are stored here as well, with the refund event's id as payment_event_id; the movement's
// kind tells the two apart.
void CustomerLedgerProjection::allocate(const QString &paymentEventId, const QString &saleEventId,
                                        qint64 amount)
{
    SQLite::Statement insert(_db,
                             "INSERT OR IGNORE INTO credit_allocations (payment_event_id, sale_event_id, "
                             "amount) VALUES (?, ?, ?)");
    insert.bind(1, utf8(paymentEventId));
    insert.bind(2, utf8(saleEventId));
    insert.bind(3, static_cast<int64_t>(amount));
    insert.exec();
}
