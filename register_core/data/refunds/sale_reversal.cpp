/*
 * Refunds part of a sale or voids it whole. Both paths reread the sale, refuse what its present
 * state does not allow, build a payload and pass it to _recordEvent with a callback. The callback
 * applies the consequences from the recorded event: customer hook, stock returns and cash journal,
 * plus foreign cash for a void. The hooks and the stock object are optional, and a missing one
 * simply drops its step.
 */
#include "data/refunds/sale_reversal.h"

#include "data/history/sale_history_repository.h"
#include "data/refunds/sale_stock_returns.h"
#include "data/shifts/sale_cash_effect.h"
#include "data/shifts/shift_types.h"
#include "domain/base/errors.h"
#include "domain/events/payload_values.h"
#include "domain/events/sale_recorded.h"
#include "domain/events/sale_reversal_events.h"

namespace {

// Gives one entry per sold line, so a product sold on two lines appears twice.
std::vector<ProductQuantity> soldQuantities(const SaleRecord &sale)
{
    std::vector<ProductQuantity> sold;
    for (const SoldLine &line : sale.lines) {
        sold.push_back({line.productId, line.quantity});
    }
    return sold;
}

const SoldLine *firstLineOf(const SaleRecord &sale, const QString &productId)
{
    for (const SoldLine &line : sale.lines) {
        if (line.productId == productId) {
            return &line;
        }
    }
    return nullptr;
}

// Without an authoriser the cashier fields keep their defaults. Note that credit comes before cash
// in this parameter list.
Json refundPayloadOf(const QString &saleEventId, const std::vector<RefundLine> &lines, const QString &reason,
                     qint64 credit, qint64 cash, const std::optional<SaleAuthoriser> &authoriser)
{
    SaleRefunded refund{saleEventId, lines, reason, credit, cash};
    if (authoriser) {
        refund.cashierId = authoriser->cashierId;
        refund.cashierName = authoriser->cashierName;
    }
    return refund.toJson();
}

} // namespace

// stock may be null, in which case putBackStock does nothing and the rest of the reversal goes
// ahead.
SaleReversal::SaleReversal(SaleHistoryRepository &history, const EventRecorder &recordEvent,
                           SaleStockReturns *stock, const QString &primaryCurrency,
                           const SaleHistoryHooks &hooks)
    : _history(history)
    , _recordEvent(recordEvent)
    , _stock(stock)
    , _primaryCurrency(primaryCurrency)
    , _hooks(hooks)
{
}

Event SaleReversal::refund(const SaleRecord &given, const std::vector<RefundLine> &lines,
                           const QString &reason, const std::optional<SaleAuthoriser> &authoriser)
{
    const QString why = reason.trimmed();
    if (why.isEmpty()) {
        throw StateError(QStringLiteral("Una devolución sin motivo no se puede explicar en el corte"));
    }
    // The caller's record may predate another refund or a void, so the limits below are measured
    // on the sale as the history holds it now.
    const SaleRecord sale = currentSale(given);
    if (sale.voidedAt) {
        throw StateError(
            QStringLiteral("La venta %1 está cancelada: ya se devolvió completa").arg(sale.receiptNumber));
    }
    QHash<QString, double> asked;
    for (const RefundLine &line : lines) {
        // Written as a negation so that NaN is skipped along with zero and negative quantities.
        if (!(line.quantity > 0)) {
            continue;
        }
        const SoldLine *sold = firstLineOf(sale, line.productId);
        if (sold == nullptr) {
            throw StateError(QStringLiteral("Ese producto no venía en la venta %1").arg(sale.receiptNumber));
        }
        // With 3 sold and 1 already refunded, 2 remain. Subtracting fractional quantities can
        // leave a sliver or a slightly negative result, which the next step turns into 0.
        double remaining = sold->quantity - sale.refundedQuantityOf(line.productId);
        if (remaining < quantityTolerance) {
            remaining = 0;
        }
        // The tolerance lets through a request that exceeds the remainder only by rounding.
        if (line.quantity > remaining + quantityTolerance) {
            throw StateError(QStringLiteral("De %1 sólo quedan %2 por devolver")
                                 .arg(sold->description, soldQuantityText(remaining)));
        }
        asked.insert(line.productId, line.quantity);
    }
    // Reached when no line was given or when none had a positive quantity, so a refund of nothing
    // is not recorded.
    if (asked.isEmpty()) {
        throw StateError(QStringLiteral("Elige al menos una pieza para devolver"));
    }
    const std::vector<RefundLine> refundLines = sale.refundLinesFor(asked);
    qint64 amount = 0;
    for (const RefundLine &line : refundLines) {
        amount += line.amount;
    }
    // splitRefund returns cash first and credit second, the reverse of what refundPayloadOf
    // expects. Both are qint64, so the compiler would not notice a swap.
    const std::pair<qint64, qint64> split = sale.splitRefund(amount);
    const qint64 cash = split.first;
    const qint64 credit = split.second;

    // The callback holds the local sale by reference, so _recordEvent has to run it before
    // returning and must not store it for later.
    return _recordEvent(EventType::saleRefunded,
                        refundPayloadOf(sale.id, refundLines, why, credit, cash, authoriser),
                        [&](const Event &event) { applyRefund(sale, event); });
}

void SaleReversal::applyRefund(const SaleRecord &sale, const Event &event)
{
    if (_hooks.customerEvents) {
        _hooks.customerEvents(event);
    }
    std::vector<ProductQuantity> returned;
    // The quantities are read back from the recorded event, so stock follows what was logged.
    // Lines without a product id have nothing to put back.
    for (const SaleRefundedLineView &line : saleRefundedLineViews(event.payload())) {
        if (const std::optional<QString> productId = line.productId()) {
            returned.push_back({*productId, line.quantity()});
        }
    }
    putBackStock(sale, returned,
                 {sale.receiptNumber, payloadText(event.payload(), "cashierName"), event.id()});
    const qint64 cash = payloadInt(event.payload(), "cashAmount");
    // A refund settled wholly as credit has a cash amount of 0 and posts nothing to the journal.
    if (cash > 0 && _hooks.journalPost) {
        _hooks.journalPost(cash, QString::fromLatin1(JournalKind::refund), event.id());
    }
}

Event SaleReversal::voidSale(const SaleRecord &given, const QString &cashierId, const QString &cashierName,
                             const QString &reason)
{
    const QString why = reason.trimmed();
    if (why.isEmpty()) {
        throw StateError(QStringLiteral("Una cancelación sin motivo no se puede explicar en el corte"));
    }
    const SaleRecord sale = currentSale(given);
    if (sale.voidedAt) {
        throw StateError(QStringLiteral("La venta %1 ya está cancelada").arg(sale.receiptNumber));
    }
    // A void reverses the sale's whole cash effect, so after a partial refund the part already
    // paid back would be reversed twice.
    if (sale.hasRefunds()) {
        throw StateError(
            QStringLiteral("La venta %1 ya tiene una devolución: devuelve lo que falte en vez de "
                           "cancelarla")
                .arg(sale.receiptNumber));
    }
    const Json payload = SaleVoided{sale.id, cashierId, cashierName, why}.toJson();
    return _recordEvent(EventType::saleVoided, payload, [&](const Event &event) { applyVoid(sale, event); });
}

void SaleReversal::applyVoid(const SaleRecord &sale, const Event &event)
{
    if (_hooks.customerEvents) {
        _hooks.customerEvents(event);
    }
    // A void names no quantities of its own: nullopt is passed in place of a list, and
    // putBackStock supplies the sold ones beside it.
    putBackStock(sale, std::nullopt,
                 {sale.receiptNumber, payloadText(event.payload(), "cashierName"), event.id()});
    const qint64 cash = saleCashEffect(sale.payload, _primaryCurrency);
    // Only zero is skipped, as for a sale that left the primary-currency drawer unchanged. Unlike
    // a refund, a negative effect is posted too.
    if (cash != 0 && _hooks.journalPost) {
        _hooks.journalPost(cash, QString::fromLatin1(JournalKind::saleVoid), event.id());
    }
    // Kept apart from the amount above, since the journal post is reckoned in the primary currency
    // and these payments go out in their own.
    payBackForeignCash(sale, event.id());
}

// Throws when the local log no longer holds the sale, before any event is recorded.
SaleRecord SaleReversal::currentSale(const SaleRecord &sale)
{
    std::optional<SaleRecord> current = _history.byId(sale.id);
    if (!current) {
        throw StateError(QStringLiteral("La venta %1 ya no está en el log local").arg(sale.receiptNumber));
    }
    return std::move(*current);
}

void SaleReversal::putBackStock(const SaleRecord &sale,
                                const std::optional<std::vector<ProductQuantity>> &returned,
                                const StockReturnNote &note)
{
    if (_stock == nullptr) {
        return;
    }
    // The quantities that go back are decided by returnsForOwnSale, from the receipt number, the
    // refunded list if there is one, and what was sold.
    for (const ProductQuantity &item :
         _stock->returnsForOwnSale(sale.receiptNumber, returned, soldQuantities(sale))) {
        if (!(item.quantity > 0)) {
            continue;
        }
        _stock->putBack(item.productId, item.quantity, note);
    }
}

void SaleReversal::payBackForeignCash(const SaleRecord &sale, const QString &eventId)
{
    // A payload that is not an object has no payments to read, so the void goes through without
    // paying back foreign cash.
    if (!_hooks.foreignCashOut || !sale.payload.is_object()) {
        return;
    }
    for (const SaleRecordedPayment &payment : SaleRecorded::fromJson(sale.payload).payments()) {
        // A payment without a method counts as cash. Those by another method, in the primary
        // currency, or lacking a currency or a foreign amount are passed over. With MXN as
        // primary, a cash payment of 20 in USD calls the hook with USD and 20.
        if ((payment.method && *payment.method != QStringLiteral("cash")) || !payment.currency
            || *payment.currency == _primaryCurrency || !payment.amountInCurrency) {
            continue;
        }
        _hooks.foreignCashOut(*payment.currency, *payment.amountInCurrency, eventId);
    }
}
