#include "data/shifts/sale_cash_effect.h"

#include "domain/events/payload_values.h"
#include "domain/money.h"

namespace {

// The primary value of an amount of foreign cash at a rate in primary cents per foreign unit.
// Exact in integers; a product too large for them (no real payment) falls back to a double.
qint64 primaryValueOf(qint64 exchangeRate, qint64 amountInCurrency)
{
    qint64 product = 0;
    if (__builtin_mul_overflow(exchangeRate, amountInCurrency, &product)) {
        return roundToInt64(static_cast<double>(exchangeRate) * static_cast<double>(amountInCurrency)
                            / 100.0);
    }
    return roundedDivision(product, 100);
}

bool isPresent(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && !found->is_null();
}

bool isNumber(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number();
}

qint64 cashEffectOf(const Json &payment, const QString &primaryCurrency)
{
    if (isPresent(payment, "method") && payloadString(payment, "method") != QStringLiteral("cash")) {
        return 0;
    }
    const qint64 amount = payloadInt(payment, "amount");
    if (!isPresent(payment, "currency") || payloadString(payment, "currency") == primaryCurrency
        || !isNumber(payment, "amountInCurrency")) {
        return amount;
    }
    if (!isNumber(payment, "exchangeRate")) {
        return 0;
    }
    // The payment's amount is the primary value of the foreign cash less the change given in
    // primary cash, so what the primary drawer gains is minus that change.
    const qint64 value =
        primaryValueOf(payloadInt(payment, "exchangeRate"), payloadInt(payment, "amountInCurrency"));
    qint64 effect = 0;
    return __builtin_sub_overflow(amount, value, &effect) ? 0 : effect;
}

} // namespace

qint64 saleCashEffect(const Json &salePayload, const QString &primaryCurrency)
{
    if (!salePayload.is_object()) {
        return 0;
    }
    const auto payments = salePayload.find("payments");
    if (payments == salePayload.end() || !payments->is_array()) {
        return 0;
    }
    qint64 total = 0;
    for (const Json &payment : *payments) {
        if (payment.is_object()) {
            total += cashEffectOf(payment, primaryCurrency);
        }
    }
    return total;
}
