#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "domain/events/sale_recorded.h"

#include <QString>

#include <optional>
#include <vector>

// One sale a customer took on credit, with what has been paid of it.
struct CreditTicket
{
    QString saleEventId;
    QString receiptNumber;
    Timestamp at;
    qint64 amount = 0;
    qint64 paid = 0;

    qint64 open() const { return amount - paid; }
    bool isSettled() const { return open() < 1; }
};

// The part of a payment applied to one credit sale.
struct CreditAllocation
{
    QString saleEventId;
    qint64 amount = 0;

    bool operator==(const CreditAllocation &) const = default;
};

enum class CreditPaymentMethod {
    cash,
    card,
    transfer,
};

QString creditPaymentMethodKey(CreditPaymentMethod method);
// A key that names no method reads as cash.
CreditPaymentMethod creditPaymentMethodFromKey(const QString &key);
QString creditPaymentMethodLabel(CreditPaymentMethod method);

// Spreads a payment over the open tickets, oldest first; a preferred ticket is paid before the
// rest. What exceeds the open debt is left unallocated for the caller to decide on.
std::vector<CreditAllocation> allocatePayment(const std::vector<CreditTicket> &tickets, qint64 amount,
                                              const std::optional<QString> &preferred = std::nullopt);

// The cents of a recorded sale that were paid on credit.
qint64 creditPortionOf(const SaleRecorded &sale);
// The same for a stored payload; one that is not an object has none.
qint64 creditPortionOf(const Json &salePayload);
