#include "data/intelligence/si_sale_payload.h"

#include "domain/base/timestamp.h"
#include "intelligence/si_rounding.h"

namespace {

double numberIn(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
}

std::int64_t centavos(double value)
{
    return roundHalfAwayFromZero(value).value_or(0);
}

std::optional<std::string> textIn(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? std::optional(found->get<std::string>())
                                                       : std::nullopt;
}

const Json *listIn(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

} // namespace

SiInstant siInstantOf(Timestamp at)
{
    return SiInstant{std::chrono::microseconds{at.micros()}};
}

std::string storedTimeOf(SiInstant at)
{
    return Timestamp::fromMicros(at.time_since_epoch().count()).toIso().toStdString();
}

std::optional<SiSale> saleFromPayload(Timestamp at, const Json &payload)
{
    if (!payload.is_object()) {
        return std::nullopt;
    }
    SiSale sale{siInstantOf(at), {}, {}, textIn(payload, "customerId")};
    if (const Json *lines = listIn(payload, "lines")) {
        for (const Json &line : *lines) {
            if (!line.is_object()) {
                continue;
            }
            std::optional<std::string> productId = textIn(line, "productId");
            if (!productId) {
                continue;
            }
            const double quantity = numberIn(line, "quantity");
            const std::int64_t amount =
                centavos(numberIn(line, "unitPrice") * quantity) - centavos(numberIn(line, "discount"));
            sale.lines.push_back({std::move(*productId), quantity, amount});
        }
    }
    if (sale.lines.empty()) {
        return std::nullopt;
    }
    if (const Json *payments = listIn(payload, "payments")) {
        for (const Json &payment : *payments) {
            if (!payment.is_object()) {
                continue;
            }
            SiPayment tender;
            tender.method = textIn(payment, "method").value_or("cash");
            tender.amount = centavos(numberIn(payment, "amount"));
            tender.currency = textIn(payment, "currency");
            const auto tendered = payment.find("tendered");
            if (tendered != payment.end() && tendered->is_number()) {
                tender.tendered = roundHalfAwayFromZero(tendered->get<double>());
            }
            sale.payments.push_back(std::move(tender));
        }
    }
    return sale;
}
