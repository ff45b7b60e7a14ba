/*
 * Writes a cash movement as an event payload and reads one back. Writing takes a complete
 * movement, optionally turned into the cancellation of another; reading leaves gaps where the
 * payload has no usable value, so callers must check the optional fields.
 */
#include "domain/events/cash_movement_recorded.h"

#include "domain/events/payload_values.h"

Json cashMovementPayload(const CashMovement &movement, std::optional<CashMovementType> as,
                         const std::optional<QString> &voidsEventId)
{
    // Only the type changes for a cancellation: undoing a withdrawal of 5000 with deposit as `as`
    // writes a deposit of 5000, with the amount's sign untouched.
    Json payload{{"shiftId", movement.shiftId.toStdString()},
                 {"type", cashMovementTypeKey(as.value_or(movement.type)).toStdString()},
                 {"amount", movement.amount},
                 {"currency", movement.currency.toStdString()},
                 {"reason", cashMovementReasonKey(movement.reason).toStdString()}};
    if (movement.reference && !movement.reference->isEmpty()) {
        payload["reference"] = movement.reference->toStdString();
    }
    if (voidsEventId) {
        payload["voidsEventId"] = voidsEventId->toStdString();
    }
    return payload;
}

CashMovementReading CashMovementReading::fromJson(const Json &payload)
{
    CashMovementReading movement;
    movement.shiftId = payloadText(payload, "shiftId");
    const QString type = payloadText(payload, "type").value_or(QString());
    // A type added to the enum must be added to this list too, or its movements will read as
    // having no type.
    for (const CashMovementType known : {CashMovementType::withdrawal, CashMovementType::deposit}) {
        if (cashMovementTypeKey(known) == type) {
            movement.type = known;
        }
    }
    movement.amount = payloadInt(payload, "amount");
    movement.currency = payloadText(payload, "currency");
    movement.reason = cashMovementReasonFromKey(payloadText(payload, "reason").value_or(QString()));
    movement.reference = payloadText(payload, "reference");
    movement.voidsEventId = payloadText(payload, "voidsEventId");
    return movement;
}
