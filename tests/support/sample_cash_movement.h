/*
 * Gives tests one cash withdrawal whose ids, amount and time are constants, so two calls return
 * equal movements and a test wanting two distinct ones changes the id itself.
 */
#pragma once

#include "domain/cash/cash_movement.h"

// A recorded supplier payment taken from the drawer, with every field set.
inline CashMovement sampleSupplierWithdrawal()
{
    CashMovement movement;
    movement.id = QStringLiteral("01jmove00000000000000000000");
    movement.shiftId = QStringLiteral("shift-1");
    movement.type = CashMovementType::withdrawal;
    movement.amount = 25000;
    movement.currency = QStringLiteral("MXN");
    movement.reason = CashMovementReason::supplierPayment;
    movement.reference = QStringLiteral("Bimbo");
    movement.occurredAt = Timestamp::fromMicros(1'700'000'000'000'000);
    movement.eventId = QStringLiteral("event-1");
    return movement;
}
