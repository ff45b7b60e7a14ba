/*
 * Reconciles the tenders with the change given back, working on a copy so the caller's list stays
 * as it was. Without change the payments pass through as they are.
 */
#include "domain/sale/payment.h"

#include "domain/base/errors.h"

#include <algorithm>

bool Payment::isForeign() const
{
    return amountInCurrency.has_value() && currency != QLatin1String("MXN");
}

std::vector<Payment> settlePayments(const std::vector<Payment> &payments, qint64 change)
{
    if (change <= 0) {
        return payments;
    }
    std::vector<Payment> settled = payments;
    qint64 left = change;
    for (auto payment = settled.rbegin(); payment != settled.rend() && left > 0; ++payment) {
        if (payment->method != QLatin1String("cash")) {
            continue;
        }
        // The lower bound of 0 makes a negative tender give nothing instead of raising what is
        // left.
        const qint64 taken = std::clamp(payment->amount, qint64(0), left);
        // Must run before the amount shrinks: 500 in cash with 120 of change keeps tendered 500
        // and amount 380.
        payment->tendered = payment->tendered ? payment->tendered : payment->amountInCurrency;
        if (!payment->tendered) {
            payment->tendered = payment->amount;
        }
        payment->amount -= taken;
        payment->fee = 0;
        left -= taken;
    }
    if (left > 0) {
        throw StateError(QStringLiteral("El cambio (%1) excede el efectivo recibido").arg(change));
    }
    std::erase_if(settled, [](const Payment &payment) {
        return payment.amount < 1 && !payment.isForeign() && payment.tendered.value_or(0) < 1;
    });
    return settled;
}
