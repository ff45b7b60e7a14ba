/*
 * Builds the list of cash-drawer activity of one shift, newest first, from several records. Sales
 * and credit payments come from the event log, refunds from the shift's journal, and deposits and
 * withdrawals from the cash movements. Each source has a helper that appends rows to the same
 * vector, and the sort at the end puts them in one order. Some cash is recorded in two places, so
 * the helpers leave out or relabel what another row already tells. Ticket counting works on the
 * finished rows.
 */
#include "ui/cash/cash_ledger.h"

#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/shifts/shift_repository.h"
#include "data/shifts/shift_types.h"
#include "domain/base/clock.h"
#include "domain/events/credit_payment.h"
#include "domain/events/sale_recorded.h"
#include "domain/events/sale_reversal_events.h"
#include "domain/sale/payment_method_label.h"
#include "session/cash_stores.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <set>

namespace {

// One row of the event log with its time and payload already read; the id is kept so that a void
// can be matched to its sale.
struct StoredEvent
{
    QString id;
    Timestamp at;
    Json payload;
};

// The events of one type, oldest first; a payload that is not JSON reads as an empty object.
std::vector<StoredEvent> eventsOfType(AppDatabase &database, const char *type, const Timestamp &now)
{
    SQLite::Statement query(database.connection(),
                            "SELECT id, payload, occurred_at FROM events WHERE type = ? ORDER BY sequence");
    query.bind(1, type);
    std::vector<StoredEvent> events;
    while (query.executeStep()) {
        StoredEvent event;
        event.id = QString::fromStdString(query.getColumn(0).getString());
        // Parsing with exceptions off gives a discarded value for bad text. The test below catches
        // that and also valid JSON of another kind, such as an array.
        event.payload = Json::parse(query.getColumn(1).getString(), nullptr, false);
        if (!event.payload.is_object()) {
            event.payload = Json::object();
        }
        // An unreadable time becomes the moment of the reading, so the event stays in the list,
        // near the top, and is not lost.
        event.at =
            Timestamp::tryParseIso(QString::fromStdString(query.getColumn(2).getString())).value_or(now);
        events.push_back(std::move(event));
    }
    return events;
}

// Adds a row for each payment of the shift's sales, so a sale paid half in cash and half by card
// gives two rows with the same receipt number.
void addSaleRows(AppDatabase &database, const QString &shiftId, const QString &primary, const Timestamp &now,
                 std::vector<CashLedgerRow> &rows)
{
    // The voids are collected first, from the whole log and not just this shift, because a void is
    // a separate event that names its sale by id.
    std::set<QString> voided;
    for (const StoredEvent &event : eventsOfType(database, "sale.voided", now)) {
        if (auto saleId = reversedSaleEventId(event.payload)) {
            voided.insert(*saleId);
        }
    }
    for (StoredEvent &event : eventsOfType(database, "sale.recorded", now)) {
        // Moves the payload out of the event; its id and time are untouched and still used below.
        const SaleRecorded sale = SaleRecorded::fromJson(std::move(event.payload));
        if (sale.shiftId() != shiftId) {
            continue;
        }
        const QString receipt = sale.receiptNumber().value_or(QString());
        for (const SaleRecordedPayment &payment : sale.payments()) {
            const QString currency = payment.currency.value_or(primary);
            // Foreign only when the payment states its amount in another currency. With pesos as
            // primary, 2000 cents of USD worth 35000 give a row of 2000 in USD. Without the stated
            // amount the row falls back to 35000 in the primary currency, so amount and currency
            // always agree.
            const bool foreign = payment.amountInCurrency.has_value() && currency != primary;
            const qint64 amount = foreign ? *payment.amountInCurrency : payment.amount;
            if (amount <= 0) {
                continue;
            }
            // A voided sale keeps its rows, and the last value marks them as reversed.
            rows.push_back(CashLedgerRow{event.at, QStringLiteral("Venta · Ticket ") + receipt,
                                         paymentMethodLabel(payment.method.value_or(QStringLiteral("cash"))),
                                         amount, foreign ? currency : primary, payment.reference,
                                         std::nullopt, receipt, voided.count(event.id) > 0});
        }
    }
}

// Adds the payments customers made on their credit during the shift. They carry no receipt number,
// so ticketCountOf() passes over them.
void addCreditRows(const CashStores &stores, const QString &shiftId, const QString &primary,
                   const Timestamp &now, std::vector<CashLedgerRow> &rows)
{
    for (const StoredEvent &event : eventsOfType(stores.database, "credit.payment", now)) {
        const CreditPaymentReading payment = CreditPaymentReading::fromJson(event.payload);
        if (payment.shiftId != shiftId) {
            continue;
        }
        QString conceptText = QStringLiteral("Abono");
        if (payment.customerId) {
            // A customer who is not found leaves the plain concept; the money is listed all the
            // same.
            if (auto customer = stores.customers.findById(*payment.customerId)) {
                conceptText += QStringLiteral(" · ") + customer->name;
            }
        }
        rows.push_back(CashLedgerRow{
            event.at, conceptText, paymentMethodLabel(payment.method.value_or(QStringLiteral("cash"))),
            payment.amount, primary, payment.reference, std::nullopt, std::nullopt, false});
    }
}

// The receipt number of the sale a refund event gave back, when both are in the log.
std::optional<QString> refundedReceipt(AppDatabase &database, const QString &refundEventId)
{
    // Joins the log to itself: from the refund event to the sale whose id its payload names, and
    // from there to the receipt number.
    SQLite::Statement query(
        database.connection(),
        "SELECT json_extract(sale.payload, '$.receiptNumber') FROM events refund"
        " JOIN events sale ON sale.id = json_extract(refund.payload, '$.saleEventId')"
        " WHERE refund.id = ? AND json_valid(refund.payload) AND json_valid(sale.payload)");
    query.bind(1, refundEventId.toStdString());
    // A missing sale gives no row and a sale without a number gives NULL; both end as none.
    if (query.executeStep() && query.getColumn(0).isText()) {
        return QString::fromStdString(query.getColumn(0).getString());
    }
    return std::nullopt;
}

// The cash handed back by refunds while this shift was open: it left this drawer, whatever shift
// the sale was made in, so the rows add up to what the drawer holds.
void addRefundRows(const CashStores &stores, const QString &shiftId, const QString &primary,
                   std::vector<CashLedgerRow> &rows)
{
    for (const JournalEntry &entry : stores.shifts.journal(shiftId)) {
        if (entry.kind != QLatin1String(JournalKind::refund)) {
            continue;
        }
        // The journal entry's reference is looked up as the id of the refund event. Without a
        // match the row still appears, with no number after "Ticket".
        const std::optional<QString> receipt =
            entry.ref ? refundedReceipt(stores.database, *entry.ref) : std::nullopt;
        // The amount goes in as the journal holds it, with no change of sign here. The receipt
        // stays out of its own field, so a refund is not counted as a ticket.
        rows.push_back(CashLedgerRow{entry.at,
                                     QStringLiteral("Devolución · Ticket ") + receipt.value_or(QString()),
                                     QStringLiteral("Efectivo"), entry.amount, primary, std::nullopt,
                                     std::nullopt, std::nullopt, false});
    }
}

// When the shift began, as its row says; none for a shift not on file.
std::optional<Timestamp> openedAtOf(AppDatabase &database, const QString &shiftId)
{
    SQLite::Statement query(database.connection(), "SELECT opened_at FROM shifts WHERE id = ?");
    query.bind(1, shiftId.toStdString());
    // None here makes isOpeningFloat() false for every movement, so the shift's foreign floats
    // read as ordinary deposits.
    if (query.executeStep() && query.getColumn(0).isText()) {
        return Timestamp::tryParseIso(QString::fromStdString(query.getColumn(0).getString()));
    }
    return std::nullopt;
}

// The opening records each foreign float as change for the drawer in the same step as the shift
// itself; change a cashier brings later, or in the main currency, is a deposit like any other.
bool isOpeningFloat(const CashMovement &movement, const std::optional<Timestamp> &openedAt,
                    const QString &primary)
{
    // One second in microseconds: change recorded 0.4 s after the opening belongs to it, and
    // change recorded 1.2 s after does not.
    constexpr qint64 openingStepMicros = 1'000'000;
    return movement.type == CashMovementType::deposit && movement.reason == CashMovementReason::changeFund
           && movement.currency != primary && openedAt
           && movement.occurredAt.micros() - openedAt->micros() <= openingStepMicros;
}

void addMovementRows(const CashStores &stores, const QString &shiftId, const QString &primary,
                     std::vector<CashLedgerRow> &rows)
{
    const std::optional<Timestamp> openedAt = openedAtOf(stores.database, shiftId);
    for (const CashMovement &movement : stores.movements.ofShift(shiftId)) {
        // The foreign cash of a sale is already that sale's payment row.
        if (movement.reference && movement.reference->startsWith(QStringLiteral("Venta "))) {
            // The match rests on the wording of the reference, including the space after "Venta";
            // code that writes these references must keep it or the same cash is listed twice.
            continue;
        }
        QString conceptText;
        if (isOpeningFloat(movement, openedAt, primary)) {
            conceptText = QStringLiteral("Apertura · Fondo");
        } else {
            // The movement's own reference is the better description; the label of its reason
            // stands in when there is none.
            conceptText = (movement.type == CashMovementType::withdrawal ? QStringLiteral("Salida")
                                                                         : QStringLiteral("Entrada"))
                          + QStringLiteral(" · ")
                          + movement.reference.value_or(cashMovementReasonLabel(movement.reason));
        }
        // Withdrawals are negated so that the column adds up: taking out 5000 gives -5000.
        const qint64 amount =
            movement.type == CashMovementType::withdrawal ? -movement.amount : movement.amount;
        // The movement travels with its row, which rows from the other sources leave empty. A
        // cancelled one stays in the list, marked by the last value.
        rows.push_back(CashLedgerRow{movement.occurredAt, conceptText, QStringLiteral("Efectivo"), amount,
                                     movement.currency, movement.reference, movement, std::nullopt,
                                     movement.isCancelled()});
    }
}

} // namespace

std::vector<CashLedgerRow> cashLedgerOf(const CashStores &stores, const QString &shiftId)
{
    // The primary currency and the time are read once and passed on, so all rows of one ledger use
    // the same values.
    const QString primary = stores.currencies.readCurrencies().primary.code;
    const Timestamp now = stores.clock.now();
    std::vector<CashLedgerRow> rows;
    // The main float is taken from the open shift's record, so this row appears only while the
    // requested shift is the open one.
    if (const auto open = stores.shifts.currentOpen(); open && open->id == shiftId) {
        rows.push_back(CashLedgerRow{open->openedAt, QStringLiteral("Apertura · Fondo"),
                                     QStringLiteral("Efectivo"), open->openingFloat, primary, std::nullopt,
                                     std::nullopt, std::nullopt, false});
    }
    addSaleRows(stores.database, shiftId, primary, now, rows);
    addCreditRows(stores, shiftId, primary, now, rows);
    addRefundRows(stores, shiftId, primary, rows);
    addMovementRows(stores, shiftId, primary, rows);
    // Stable, so rows of the same instant keep the order in which they were added: the main float
    // stays ahead of a foreign float recorded at the same time.
    std::stable_sort(rows.begin(), rows.end(), [](const CashLedgerRow &left, const CashLedgerRow &right) {
        return left.at > right.at;
    });
    return rows;
}

// Counts distinct receipt numbers, so a sale split over three payments is one ticket. Voided sales
// count too, since their rows keep the number.
int ticketCountOf(const std::vector<CashLedgerRow> &ledger)
{
    std::set<QString> receipts;
    for (const CashLedgerRow &row : ledger) {
        if (row.receiptNumber) {
            receipts.insert(*row.receiptNumber);
        }
    }
    return static_cast<int>(receipts.size());
}

// With no shift open the answer is false, and the movements are not asked.
bool cashSalesBlocked(ShiftRepository &shifts, CashMovementRepository &movements)
{
    const auto open = shifts.currentOpen();
    return open && movements.cashSalesBlocked(open->id);
}
