/*
 * Turns the stored payloads of sale and refund events into the records the sale history shows. A
 * sale's payload is checked for its required keys first and then copied field by field, while a
 * refund's is read through SaleRefundedRecord and moved over. Both take their time from the event,
 * not from the payload, through the same conversion to local time. No state is kept between calls,
 * and a payload that fails its check throws instead of giving half a record.
 */
#include "data/history/sale_record_reader.h"

#include "domain/base/errors.h"
#include "domain/base/money.h"
#include "domain/base/timestamp.h"
#include "domain/customers/customer_credit.h"
#include "domain/events/sale_recorded.h"
#include "domain/events/sale_reversal_events.h"

namespace {

// What the history cannot show a sale without.
const SaleRecordedChecks requiredKeys{
    {"receiptNumber", "total"}, {"productId", "description", "quantity", "unitPrice"}, {"method"}};

} // namespace

QDateTime localTimeOf(const QString &occurredAtIso)
{
    return Timestamp::parseIso(occurredAtIso).toDateTime().toLocalTime();
}

// Takes the payload by value because it is moved into the checked reader, so the object test has
// to come before that move.
SaleRecord saleRecordFrom(const QString &eventId, const QString &occurredAtIso, Json payload)
{
    if (!payload.is_object()) {
        throw TypeError(QStringLiteral("payload"), QStringLiteral("La venta no trae sus datos"));
    }
    const SaleRecorded sale = SaleRecorded::checked(std::move(payload), requiredKeys);
    SaleRecord record;
    record.id = eventId;
    record.receiptNumber = sale.receiptNumber().value_or(QString());
    record.occurredAt = localTimeOf(occurredAtIso);
    for (const SaleRecordedLine &line : sale.lines()) {
        record.lines.push_back({line.productId.value_or(QString()), line.description.value_or(QString()),
                                line.quantity, line.unitPrice, line.discount, line.promotion});
    }
    for (const SaleRecordedPayment &payment : sale.payments()) {
        // Payments of zero or less are left out, so the record may list fewer payments than the
        // payload.
        if (payment.amount > 0) {
            record.payments.push_back(
                {payment.method.value_or(QString()), payment.amount, payment.reference});
        }
    }
    record.total = sale.total();
    record.shiftId = sale.shiftId();
    record.customerId = sale.customerId();
    record.note = sale.note();
    record.creditPortion = creditPortionOf(sale.toJson());
    record.ticketDiscount = sale.ticketDiscount();
    record.rounding = sale.rounding();
    record.change = sale.change();
    record.payload = sale.toJson();
    return record;
}

RefundRecord refundRecordFrom(const QString &occurredAtIso, const Json &payload)
{
    SaleRefundedRecord read = SaleRefundedRecord::fromJson(payload);
    RefundRecord refund;
    refund.at = localTimeOf(occurredAtIso);
    refund.lines = std::move(read.lines);
    refund.reason = std::move(read.reason);
    refund.cashierId = std::move(read.cashierId);
    refund.cashierName = std::move(read.cashierName);
    refund.creditAmount = read.creditAmount;
    // Without a stored cash amount, cash is what the total leaves after the credit part: a total
    // of 5000 with 2000 in credit gives 3000.
    refund.cashAmount = read.cashAmount.value_or(refund.total() - refund.creditAmount);
    return refund;
}
