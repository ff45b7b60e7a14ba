#pragma once

#include "domain/suppliers/supplier_payment_capture.h"

#include <QString>

#include <optional>

// What the payment dialog answers: at least one cent, in a method, with its reference (maybe empty).
struct SupplierPaymentRequest
{
    qint64 amount = 0;
    SupplierPaymentMethod method = SupplierPaymentMethod::cash;
    QString reference;
};

// The decisions of the supplier payment dialog: the amount typed, the method, its details.
class PaySupplierLogic final
{
public:
    // Prefilled with the balance in pesos with two decimals and no separators: 950 cents gives "9.50".
    explicit PaySupplierLogic(qint64 balance);

    QString amountText;
    SupplierPaymentCapture capture;

    SupplierPaymentMethod method() const { return _method; }
    // Clears the error: it spoke of the method left.
    void chooseMethod(SupplierPaymentMethod method);
    const std::optional<QString> &error() const { return _error; }
    void clearError() { _error.reset(); }

    // The payment, or none with the error set. More than the balance is accepted.
    std::optional<SupplierPaymentRequest> submit();

private:
    SupplierPaymentMethod _method = SupplierPaymentMethod::cash;
    std::optional<QString> _error;
};
