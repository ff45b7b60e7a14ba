#pragma once

#include "domain/base/json.h"

#include <QString>

#include <optional>

// The "service.sold" payload: a phone top-up or a bill the provider approved, paid in cash. Every
// key but the shift and the cash movement is always written, in this order, which the server and
// the other registers read.
struct ServiceSold
{
    QString operationId;
    QString kind;
    std::optional<QString> shiftId;
    // "unknown" when blank.
    QString provider;
    QString productCode;
    QString description;
    QString reference;
    qint64 amount = 0;
    qint64 customerFee = 0;
    qint64 commission = 0;
    QString authorizationCode;
    std::optional<QString> cashMovementEventId;

    // What the drawer's list says of the deposit: what was sold and to which number or bill. The
    // deposit's event names the operation instead, so a replay reads this from the sale.
    QString depositCounterparty() const;
    Json toJson() const;
    // Lenient: a text or number that is absent or of another type reads as empty or 0.
    static ServiceSold fromJson(const Json &payload);
};
