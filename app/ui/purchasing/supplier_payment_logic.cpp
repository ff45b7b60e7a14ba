/*
 * Turns the typed amount and chosen method into a payment request, or into a single error message
 * that lasts until the method changes, the caller clears it or another submit replaces it.
 */
#include "ui/purchasing/supplier_payment_logic.h"

#include "ui/purchasing/purchasing_helpers.h"

PaySupplierLogic::PaySupplierLogic(qint64 balance)
    : amountText(QString::number(double(balance) / 100.0, 'f', 2))
{
}

void PaySupplierLogic::chooseMethod(SupplierPaymentMethod method)
{
    _method = method;
    _error.reset();
}

std::optional<SupplierPaymentRequest> PaySupplierLogic::submit()
{
    const std::optional<qint64> amount = parsePesos(amountText);
    if (!amount || *amount <= 0) {
        _error = QStringLiteral("Captura cuánto le pagas");
        return std::nullopt;
    }
    // The amount is checked first, so when both are wrong only the amount is reported.
    if (std::optional<QString> missing = capture.missing(_method)) {
        _error = std::move(missing);
        return std::nullopt;
    }
    _error.reset();
    return SupplierPaymentRequest{*amount, _method, capture.reference(_method)};
}
