#include "sale_recorded.h"

#include "domain/errors.h"
#include "domain/events/payload_values.h"

namespace {

// The elements of an array field that are objects.
std::vector<const Json *> objectsOf(const Json &payload, const char *key)
{
    std::vector<const Json *> objects;
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_array()) {
        return objects;
    }
    for (const Json &element : *found) {
        if (element.is_object()) {
            objects.push_back(&element);
        }
    }
    return objects;
}

double payloadDouble(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
}

std::optional<qint64> payloadOptionalInt(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? std::optional(payloadInt(object, key))
                                                       : std::nullopt;
}

} // namespace

SaleRecorded SaleRecorded::fromJson(Json payload)
{
    if (!payload.is_object()) {
        throw TypeError(QStringLiteral("sale.recorded"),
                        QStringLiteral("el registro de la venta no es un objeto"));
    }
    return SaleRecorded(std::move(payload));
}

std::optional<QString> SaleRecorded::receiptNumber() const
{
    return payloadText(_payload, "receiptNumber");
}

std::optional<QString> SaleRecorded::shiftId() const
{
    return payloadText(_payload, "shiftId");
}

std::optional<QString> SaleRecorded::customerId() const
{
    return payloadText(_payload, "customerId");
}

std::optional<QString> SaleRecorded::cashierId() const
{
    return payloadText(_payload, "cashierId");
}

std::optional<QString> SaleRecorded::cashierName() const
{
    return payloadText(_payload, "cashierName");
}

qint64 SaleRecorded::total() const
{
    return payloadInt(_payload, "total");
}

qint64 SaleRecorded::change() const
{
    return payloadInt(_payload, "change");
}

std::vector<SaleRecordedPayment> SaleRecorded::payments() const
{
    std::vector<SaleRecordedPayment> payments;
    for (const Json *payment : objectsOf(_payload, "payments")) {
        payments.push_back(
            {payloadText(*payment, "method"), payloadInt(*payment, "amount"),
             payloadText(*payment, "currency"), payloadOptionalInt(*payment, "amountInCurrency"),
             payloadOptionalInt(*payment, "exchangeRate"), payloadText(*payment, "reference")});
    }
    return payments;
}

std::vector<SaleRecordedLine> SaleRecorded::lines() const
{
    std::vector<SaleRecordedLine> lines;
    for (const Json *line : objectsOf(_payload, "lines")) {
        lines.push_back({payloadText(*line, "productId"), payloadDouble(*line, "quantity"),
                         payloadInt(*line, "unitPrice")});
    }
    return lines;
}
