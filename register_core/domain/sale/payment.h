#pragma once

#include "domain/base/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// One tender of a sale. `amount` is what it pays in cents of the primary currency; a foreign tender
// also keeps what was handed over in its own currency and the rate used.
struct Payment
{
    QString method;
    qint64 amount = 0;
    std::optional<QString> reference;
    QString currency = QStringLiteral("MXN");
    std::optional<qint64> amountInCurrency;
    // Cents of the primary currency per whole unit of `currency`.
    std::optional<qint64> exchangeRate;
    qint64 fee = 0;
    std::optional<qint64> tendered;

    bool isForeign() const;

    bool operator==(const Payment &) const = default;
};

// Takes the change off the cash tenders, last first, and drops tenders left at nothing (unless
// foreign or handed over). Throws StateError when the cash cannot give the change.
std::vector<Payment> settlePayments(const std::vector<Payment> &payments, qint64 change);
