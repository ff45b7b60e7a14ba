/*
 * Turns a request to move drawer cash, or to undo such a move, into an event and the stored row it
 * describes. Input is checked and the payload built first; the recorder then gets a callback that
 * writes the row once the event's id is known. The result comes back through an optional the
 * callback fills.
 */
#include "data/cash/cash_movement_book.h"

#include "data/cash/cash_movement_repository.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "domain/events/cash_movement_recorded.h"
#include "domain/events/event.h"

CashMovementBook::CashMovementBook(CashMovementRepository &movements, EventRecorder record)
    : _movements(movements)
    , _record(std::move(record))
{
}

CashMovement CashMovementBook::record(const CashMovementRequest &request, const QString &shiftId,
                                      const std::optional<QString> &eventReference)
{
    if (request.amount < 1) {
        throw ArgumentError(QStringLiteral("amount"),
                            QStringLiteral("Un movimiento de caja mueve más que cero"));
    }
    // An empty currency means the primary one, so the row and the payload both carry an explicit
    // code.
    const QString currency = request.currency.isEmpty() ? _movements.primaryCurrency() : request.currency;
    // A drawer balance kept under a code no screen can count or convert would be money nobody sees.
    const std::optional<Currency> known = CurrencyCatalog::byCode(currency);
    // The primary code passes even when the catalog lacks it. Any other must equal the catalog's
    // own spelling, not just be found by the lookup.
    if (currency != _movements.primaryCurrency() && (!known || known->code != currency)) {
        throw ArgumentError(QStringLiteral("currency"),
                            QStringLiteral("La caja no maneja la moneda «%1».").arg(currency));
    }
    // The payload carries no id or time, so it can be written before the row it describes.
    CashMovement planned;
    planned.shiftId = shiftId;
    planned.type = request.type;
    planned.amount = request.amount;
    planned.currency = currency;
    planned.reason = request.reason;
    if (request.counterparty && !request.counterparty->trimmed().isEmpty()) {
        planned.reference = request.counterparty->trimmed();
    }
    Json payload = cashMovementPayload(planned);
    // Changes the event only: the row keeps the counterparty as its reference.
    if (eventReference) {
        payload["reference"] = eventReference->toStdString();
    }
    std::optional<CashMovement> stored;
    // The row takes the event's id as its own. The insert does not fill the event column, so it is
    // attached separately and copied into the returned value by hand.
    _record(EventType::registerCashMovement, std::move(payload), [&](const Event &event) {
        stored = _movements.recordAs(event.id(), planned.amount, planned.reason, shiftId, planned.type,
                                     planned.currency, planned.reference);
        _movements.attachEvent(stored->id, event.id());
        stored->eventId = event.id();
    });
    // Relies on the recorder having run the callback before returning.
    return *stored;
}

CashMovement CashMovementBook::cancel(const QString &movementId)
{
    const std::optional<CashMovement> movement = _movements.byId(movementId);
    if (!movement) {
        throw StateError(QStringLiteral("No existe el movimiento ") + movementId);
    }
    if (movement->isCancelled()) {
        throw StateError(QStringLiteral("El movimiento ") + movementId
                         + QStringLiteral(" ya estaba cancelado"));
    }
    std::optional<CashMovement> cancelled;
    // Undoing a deposit of 500 is sent as a withdrawal of 500 that refers to the deposit's event.
    _record(EventType::registerCashMovement,
            cashMovementPayload(*movement, oppositeOf(movement->type), movement->eventId),
            [&](const Event &event) {
                cancelled = _movements.cancel(movementId);
                _movements.attachCancelEvent(movementId, event.id());
                cancelled->cancelEventId = event.id();
            });
    return *cancelled;
}

std::optional<CashMovement> CashMovementBook::recordShortage(qint64 countedCash, const QString &shiftId)
{
    // With a balance of 100000 and 99500 counted, 500 is withdrawn; an exact count or a surplus
    // records nothing.
    const qint64 missing = _movements.balance(shiftId) - countedCash;
    if (missing <= 0) {
        return std::nullopt;
    }
    return record(CashMovementRequest{CashMovementType::withdrawal, missing, CashMovementReason::shortage,
                                      _movements.primaryCurrency(), std::nullopt},
                  shiftId);
}
