#pragma once

#include "data/suppliers/supplier_repository.h"
#include "ui/supplier_payment/supplier_payment_choice.h"

#include <QString>

#include <optional>

// The decisions of paying a delivery on the spot: how much of its total, how, with which reference.
class ReceivePayNowLogic final : public SupplierPaymentChoice
{
public:
    explicit ReceivePayNowLogic(qint64 total);

    qint64 total() const { return _total; }
    // Empty pays the whole total.
    QString amountText;

    // The payment, from nothing up to the whole total, or none with the error set. A reference
    // is asked only when something is paid.
    std::optional<DeliveryPayment> submit();

private:
    qint64 _total;
};
