#pragma once

#include "domain/suppliers/supplier_payment_capture.h"

#include <QString>

#include <optional>

// What every supplier payment form asks besides the amount: the method, its reference details and
// the error of the last attempt.
class SupplierPaymentChoice
{
public:
    SupplierPaymentCapture capture;

    SupplierPaymentMethod method() const { return _method; }
    // Clears the error: it spoke of the method left.
    void chooseMethod(SupplierPaymentMethod method)
    {
        _method = method;
        _error.reset();
    }
    const std::optional<QString> &error() const { return _error; }
    void clearError() { _error.reset(); }

protected:
    SupplierPaymentMethod _method = SupplierPaymentMethod::cash;
    std::optional<QString> _error;
};
