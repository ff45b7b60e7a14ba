/*
 * Writes a customer's payment on credit, with its split over sales, as an event payload and reads
 * it back. The reader keeps the method as plain text and leaves gaps for the caller to judge;
 * requiredCustomerId is the strict path for callers that need a customer.
 */
#include "domain/events/credit_payment.h"

#include "domain/events/payload_values.h"

Json creditPaymentPayload(const QString &customerId, qint64 amount, CreditPaymentMethod method,
                          const QString &reference, const std::vector<CreditAllocation> &allocations)
{
    Json payload{{"customerId", customerId.toStdString()},
                 {"amount", amount},
                 {"method", creditPaymentMethodKey(method).toStdString()}};
    if (!reference.isEmpty()) {
        payload["reference"] = reference.toStdString();
    }
    // Leaving the list out loses nothing, as the reader turns a missing one into an empty vector.
    if (!allocations.empty()) {
        Json list = Json::array();
        for (const CreditAllocation &allocation : allocations) {
            list.push_back(
                Json{{"saleEventId", allocation.saleEventId.toStdString()}, {"amount", allocation.amount}});
        }
        payload["allocations"] = std::move(list);
    }
    return payload;
}

CreditPaymentReading CreditPaymentReading::fromJson(const Json &payload)
{
    CreditPaymentReading payment;
    payment.customerId = payloadText(payload, "customerId");
    payment.amount = payloadInt(payload, "amount");
    payment.method = payloadText(payload, "method");
    payment.reference = payloadText(payload, "reference");
    payment.shiftId = payloadText(payload, "shiftId");
    const auto allocations = payload.find("allocations");
    if (allocations != payload.end() && allocations->is_array()) {
        for (const Json &allocation : *allocations) {
            const qint64 amount = payloadInt(allocation, "amount");
            const std::optional<QString> saleId = payloadString(allocation, "saleEventId");
            // A faulty entry is dropped alone, so the allocations kept may add up to less than the
            // payment's amount.
            if (amount > 0 && saleId) {
                payment.allocations.push_back({*saleId, amount});
            }
        }
    }
    return payment;
}

QString CreditPaymentReading::requiredCustomerId(const Json &payload)
{
    // Uses jsonString where fromJson uses payloadText, so a missing customer throws here instead
    // of reading as absent.
    return jsonString(payload, "customerId");
}
