#pragma once

#include "domain/base/json.h"
#include "domain/customers/customer_credit.h"

#include <QString>

#include <optional>
#include <vector>

// The "credit.payment" payload; allocations only when there are any.
Json creditPaymentPayload(const QString &customerId, qint64 amount, CreditPaymentMethod method,
                          const QString &reference, const std::vector<CreditAllocation> &allocations);

// A credit payment as the stores read it, every field by the lenient rule (text trimmed, a number
// truncated, 0 when absent). An allocation without a positive amount or a sale is left out.
struct CreditPaymentReading
{
    std::optional<QString> customerId;
    qint64 amount = 0;
    std::optional<QString> method;
    std::optional<QString> reference;
    // Payments of older builds named the shift they were taken in.
    std::optional<QString> shiftId;
    std::vector<CreditAllocation> allocations;

    static CreditPaymentReading fromJson(const Json &payload);
    // The customer a ledger cannot do without: throws TypeError when the payload names none as text.
    static QString requiredCustomerId(const Json &payload);
};
