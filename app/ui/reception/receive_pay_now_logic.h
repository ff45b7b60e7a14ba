#pragma once

#include "data/suppliers/supplier_repository.h"
#include "domain/suppliers/supplier_payment_capture.h"

#include <QString>

#include <optional>

// The decisions of paying a delivery on the spot: how much of its total, how, with which reference.
class ReceivePayNowLogic final
{
public:
    explicit ReceivePayNowLogic(qint64 total);

    qint64 total() const { return _total; }
    // Empty pays the whole total.
    QString amountText;
    SupplierPaymentCapture capture;

    SupplierPaymentMethod method() const { return _method; }
    // Clears the error: it spoke of the method left.
    void chooseMethod(SupplierPaymentMethod method);
    const std::optional<QString> &error() const { return _error; }
    void clearError() { _error.reset(); }

    // The payment, from nothing up to the whole total, or none with the error set. A reference
    // is asked only when something is paid.
    std::optional<DeliveryPayment> submit();

private:
    qint64 _total;
    SupplierPaymentMethod _method = SupplierPaymentMethod::cash;
    std::optional<QString> _error;
};
