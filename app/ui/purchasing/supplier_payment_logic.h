#pragma once

#include "ui/supplier_payment/supplier_payment_choice.h"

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
class PaySupplierLogic final : public SupplierPaymentChoice
{
public:
    // Prefilled with the balance in pesos with two decimals and no separators: 950 cents gives "9.50".
    explicit PaySupplierLogic(qint64 balance);

    QString amountText;

    // The payment, or none with the error set. More than the balance is accepted.
    std::optional<SupplierPaymentRequest> submit();
};
