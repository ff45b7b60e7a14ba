#include "data/shifts/sale_cash_effect.h"

#include "domain/base/money.h"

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

qint64 cashEffectOf(const SaleRecordedPayment &payment, const QString &primaryCurrency)
{
    if (payment.method && *payment.method != QStringLiteral("cash")) {
        return 0;
    }
    if (!payment.currency || *payment.currency == primaryCurrency || !payment.amountInCurrency) {
        return payment.amount;
    }
    if (!payment.exchangeRate) {
        return 0;
    }
    // The payment's amount is the primary value of the foreign cash less the change given in
    // primary cash, so what the primary drawer gains is minus that change.
    const qint64 value = primaryValueOf(*payment.exchangeRate, *payment.amountInCurrency);
    qint64 effect = 0;
    return __builtin_sub_overflow(payment.amount, value, &effect) ? 0 : effect;
}

} // namespace

qint64 saleCashEffect(const SaleRecorded &sale, const QString &primaryCurrency)
{
    qint64 total = 0;
    for (const SaleRecordedPayment &payment : sale.payments()) {
        total += cashEffectOf(payment, primaryCurrency);
    }
    return total;
}

qint64 saleCashEffect(const Json &salePayload, const QString &primaryCurrency)
{
    return salePayload.is_object() ? saleCashEffect(SaleRecorded::fromJson(salePayload), primaryCurrency) : 0;
}
