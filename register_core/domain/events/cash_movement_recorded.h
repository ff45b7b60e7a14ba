#pragma once

#include "domain/base/json.h"
#include "domain/cash/cash_movement.h"

#include <QString>

#include <optional>

// The "register.cash_movement" payload. A cancellation passes the opposite type as `as` and the
// cancelled movement's event id as `voidsEventId`; a blank reference is left out.
Json cashMovementPayload(const CashMovement &movement, std::optional<CashMovementType> as = std::nullopt,
                         const std::optional<QString> &voidsEventId = std::nullopt);

// A cash movement as the stores read it, leniently: a type it does not know is absent (it must not
// become money in or out), a reason it does not know is `other`.
struct CashMovementReading
{
    std::optional<QString> shiftId;
    std::optional<CashMovementType> type;
    qint64 amount = 0;
    std::optional<QString> currency;
    CashMovementReason reason = CashMovementReason::other;
    std::optional<QString> reference;
    std::optional<QString> voidsEventId;

    static CashMovementReading fromJson(const Json &payload);
};
