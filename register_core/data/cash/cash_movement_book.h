#pragma once

#include "data/events/events_types.h"
#include "domain/cash/cash_movement.h"

#include <QString>

#include <optional>

class CashMovementRepository;

// What the movement form hands back.
struct CashMovementRequest
{
    CashMovementType type = CashMovementType::withdrawal;
    qint64 amount = 0; // cents of `currency`
    CashMovementReason reason = CashMovementReason::other;
    QString currency;
    std::optional<QString> counterparty;

    bool operator==(const CashMovementRequest &) const = default;
};

// The one road of drawer movements: the movement, its journal posting and its
// register.cash_movement event are written in one unit, so a drawer change that never becomes an
// event (and so never reaches the server) cannot happen, and an event never names a movement that
// is not stored.
class CashMovementBook final
{
public:
    CashMovementBook(CashMovementRepository &movements, EventRecorder record);

    // Throws ArgumentError for an amount under one cent or a currency that is neither the register's
    // own nor a built-in one; whatever fails leaves nothing written. The
    // event carries the counterparty as its reference, or `eventReference` when given.
    CashMovement record(const CashMovementRequest &request, const QString &shiftId,
                        const std::optional<QString> &eventReference = std::nullopt);
    // Records the opposite type naming the cancelled movement's event. Throws StateError for a
    // movement that does not exist or was cancelled already.
    CashMovement cancel(const QString &movementId);
    // Takes out of the primary drawer what a close's count found missing; none when not short.
    std::optional<CashMovement> recordShortage(qint64 countedCash, const QString &shiftId);

    CashMovementRepository &movements() { return _movements; }

private:
    CashMovementRepository &_movements;
    EventRecorder _record;
};
