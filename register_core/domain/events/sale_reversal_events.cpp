/*
 * Writes the payloads of voids and refunds and reads them back by two rules. The lenient readings
 * go through the payload helpers and take what they can; the strict ones go through the json
 * helpers, which throw on a value of the wrong type. A reader picks the rule by the function it
 * calls, so swapping a helper changes whether a bad payload gives a default or an error.
 */
#include "domain/events/sale_reversal_events.h"

#include "domain/base/money.h"
#include "domain/events/payload_values.h"

namespace {

// Only an absent amount becomes 0; one of another type still throws in jsonOptionalNumber. A value
// of 1250.5 gives 1251.
qint64 roundedOrZero(const Json &object, const char *key)
{
    const std::optional<double> value = jsonOptionalNumber(object, key);
    return value ? roundToInt64(*value) : 0;
}

const Json &arrayOrEmpty(const Json &object, const char *key)
{
    // Static because the function returns a reference: a local empty array would be gone before
    // the caller's loop ran over it.
    static const Json empty = Json::array();
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? empty : jsonArray(object, key);
}

} // namespace

Json SaleVoided::toJson() const
{
    return Json{{"saleEventId", jsonValue(saleEventId)},
                {"cashierId", jsonValue(cashierId)},
                {"cashierName", jsonValue(cashierName)},
                {"reason", jsonValue(reason)}};
}

Json SaleRefunded::toJson() const
{
    Json refundLines = Json::array();
    for (const SaleRefundedLine &line : lines) {
        refundLines.push_back(Json{
            {"productId", jsonValue(line.productId)}, {"quantity", line.quantity}, {"amount", line.amount}});
    }
    Json payload{{"saleEventId", jsonValue(saleEventId)},
                 {"lines", std::move(refundLines)},
                 {"reason", jsonValue(reason)},
                 {"creditAmount", creditAmount},
                 {"cashAmount", cashAmount}};
    // After the keys other registers read, with the names a void already uses; readers that do not
    // know them pass them by.
    if (cashierId) {
        payload["cashierId"] = jsonValue(*cashierId);
    }
    if (cashierName) {
        payload["cashierName"] = jsonValue(*cashierName);
    }
    return payload;
}

std::optional<QString> reversedSaleEventId(const Json &payload)
{
    return payloadText(payload, "saleEventId");
}

SaleRefundedReading SaleRefundedReading::fromJson(const Json &payload)
{
    SaleRefundedReading refund;
    refund.saleEventId = reversedSaleEventId(payload);
    refund.creditAmount = payloadInt(payload, "creditAmount");
    // The key's presence decides, not its value: a cashAmount of 0 gives a present 0, while a
    // payload without the key leaves the field absent.
    if (payload.is_object() && payload.contains("cashAmount")) {
        refund.cashAmount = payloadInt(payload, "cashAmount");
    }
    return refund;
}

SaleRefundedRecord SaleRefundedRecord::fromJson(const Json &payload)
{
    SaleRefundedRecord refund;
    for (const Json &line : arrayOrEmpty(payload, "lines")) {
        // The three reads throw on a line that lacks its value, so one bad line fails the whole
        // refund instead of shortening its list.
        refund.lines.push_back(
            {jsonString(line, "productId"), jsonNumber(line, "quantity"), jsonRounded(line, "amount")});
    }
    refund.reason = jsonOptionalString(payload, "reason");
    refund.cashierId = jsonOptionalString(payload, "cashierId");
    refund.cashierName = jsonOptionalString(payload, "cashierName");
    refund.creditAmount = roundedOrZero(payload, "creditAmount");
    if (const std::optional<double> cash = jsonOptionalNumber(payload, "cashAmount")) {
        refund.cashAmount = roundToInt64(*cash);
    }
    return refund;
}

std::optional<QString> SaleRefundedLineView::productId() const
{
    return jsonOptionalString(*_line, "productId");
}

double SaleRefundedLineView::quantity() const
{
    return jsonNumber(*_line, "quantity");
}

// Each view points into the payload instead of copying its line, so the payload must outlive the
// views and stay unchanged while they are used. A missing list, or one that is not an array, gives
// no views.
std::vector<SaleRefundedLineView> saleRefundedLineViews(const Json &payload)
{
    std::vector<SaleRefundedLineView> lines;
    if (payload.contains("lines") && payload.at("lines").is_array()) {
        // The loop variable must stay a reference: the view keeps its address, and a copy would be
        // gone after each turn.
        for (const Json &line : payload.at("lines")) {
            if (line.is_object()) {
                lines.emplace_back(line);
            }
        }
    }
    return lines;
}

std::optional<QString> checkedReversedSaleEventId(const Json &payload)
{
    return jsonOptionalString(payload, "saleEventId");
}
