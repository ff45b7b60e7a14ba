#include "data/history/sale_record_reader.h"

#include "domain/customer_credit.h"
#include "domain/errors.h"
#include "domain/money.h"
#include "domain/timestamp.h"

namespace {

SoldLine soldLineFrom(const Json &line)
{
    if (!line.is_object()) {
        throw TypeError(QStringLiteral("lines"), QStringLiteral("Un renglón de la venta no es un objeto"));
    }
    SoldLine sold;
    sold.productId = jsonString(line, "productId");
    sold.description = jsonString(line, "description");
    sold.quantity = jsonNumber(line, "quantity");
    sold.unitPrice = jsonRounded(line, "unitPrice");
    sold.discount = roundedOrZero(line, "discount");
    sold.promotion = jsonOptionalString(line, "promotion");
    return sold;
}

} // namespace

qint64 roundedOrZero(const Json &object, const char *key)
{
    const std::optional<double> value = jsonOptionalNumber(object, key);
    return value ? roundToInt64(*value) : 0;
}

const Json &arrayOrEmpty(const Json &object, const char *key)
{
    static const Json empty = Json::array();
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? empty : jsonArray(object, key);
}

QDateTime localTimeOf(const QString &occurredAtIso)
{
    return Timestamp::parseIso(occurredAtIso).toDateTime().toLocalTime();
}

SaleRecord saleRecordFrom(const QString &eventId, const QString &occurredAtIso, Json payload)
{
    if (!payload.is_object()) {
        throw TypeError(QStringLiteral("payload"), QStringLiteral("La venta no trae sus datos"));
    }
    SaleRecord record;
    record.id = eventId;
    record.receiptNumber = jsonString(payload, "receiptNumber");
    record.occurredAt = localTimeOf(occurredAtIso);
    for (const Json &line : arrayOrEmpty(payload, "lines")) {
        record.lines.push_back(soldLineFrom(line));
    }
    for (const Json &payment : arrayOrEmpty(payload, "payments")) {
        if (!payment.is_object() || roundedOrZero(payment, "amount") <= 0) {
            continue;
        }
        record.payments.push_back({jsonString(payment, "method"), roundedOrZero(payment, "amount"),
                                   jsonOptionalString(payment, "reference")});
    }
    record.total = jsonRounded(payload, "total");
    record.shiftId = jsonOptionalString(payload, "shiftId");
    record.customerId = jsonOptionalString(payload, "customerId");
    record.note = jsonOptionalString(payload, "note");
    record.creditPortion = creditPortionOf(payload);
    record.ticketDiscount = roundedOrZero(payload, "ticketDiscount");
    record.rounding = roundedOrZero(payload, "rounding");
    record.change = roundedOrZero(payload, "change");
    record.payload = std::move(payload);
    return record;
}

RefundRecord refundRecordFrom(const QString &occurredAtIso, const Json &payload)
{
    RefundRecord refund;
    refund.at = localTimeOf(occurredAtIso);
    for (const Json &line : arrayOrEmpty(payload, "lines")) {
        refund.lines.push_back(
            {jsonString(line, "productId"), jsonNumber(line, "quantity"), jsonRounded(line, "amount")});
    }
    refund.reason = jsonOptionalString(payload, "reason");
    refund.cashierId = jsonOptionalString(payload, "cashierId");
    refund.cashierName = jsonOptionalString(payload, "cashierName");
    refund.creditAmount = roundedOrZero(payload, "creditAmount");
    const std::optional<double> cash = jsonOptionalNumber(payload, "cashAmount");
    refund.cashAmount = cash ? roundToInt64(*cash) : refund.total() - refund.creditAmount;
    return refund;
}
