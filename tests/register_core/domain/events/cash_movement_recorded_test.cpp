/*
 * Checks the payload of a cash movement into or out of the drawer, and its cancellation.
 * cashMovementPayload writes a movement, optionally under another type and with the id of the
 * event it voids; CashMovementReading takes the payload apart again. Reading is lenient: missing
 * or odd values become empty, zero or "other" instead of raising an error.
 */
#include "domain/events/cash_movement_recorded.h"

#include "support/sample_cash_movement.h"

#include <gtest/gtest.h>

TEST(CashMovementRecorded, payloadCarriesKeysInOrderAndDropsEmptyReference)
{
    CashMovement movement = sampleSupplierWithdrawal();
    EXPECT_EQ(cashMovementPayload(movement).dump(),
              R"({"shiftId":"shift-1","type":"withdrawal","amount":25000,"currency":"MXN",)"
              R"("reason":"supplier_payment","reference":"Bimbo"})");
    // A present but empty reference and an absent one are written alike: the key is left out.
    movement.reference = QString();
    EXPECT_FALSE(cashMovementPayload(movement).contains("reference"));
    movement.reference.reset();
    EXPECT_FALSE(cashMovementPayload(movement).contains("reference"));
}

TEST(CashMovementRecorded, cancellationIsTheOppositeMovementVoidingTheFirst)
{
    const CashMovement movement = sampleSupplierWithdrawal();
    // Undoing a movement writes a second one instead of a negative amount: the withdrawal of 25000
    // becomes a deposit of 25000, with reason and reference unchanged. voidsEventId ties it to the
    // first.
    const Json payload = cashMovementPayload(movement, oppositeOf(movement.type), movement.eventId);
    EXPECT_EQ(payload.dump(), R"({"shiftId":"shift-1","type":"deposit","amount":25000,"currency":"MXN",)"
                              R"("reason":"supplier_payment","reference":"Bimbo","voidsEventId":"event-1"})");
}

TEST(CashMovementRecorded, readsBackWhatItWrote)
{
    const CashMovement movement = sampleSupplierWithdrawal();
    const CashMovementReading read = CashMovementReading::fromJson(
        cashMovementPayload(movement, CashMovementType::deposit, movement.eventId));
    EXPECT_EQ(read.shiftId, movement.shiftId);
    // The sample itself is a withdrawal, so this shows that the type passed as an argument wins
    // over the movement's own.
    EXPECT_EQ(read.type, CashMovementType::deposit);
    EXPECT_EQ(read.amount, movement.amount);
    EXPECT_EQ(read.currency, movement.currency);
    EXPECT_EQ(read.reason, movement.reason);
    EXPECT_EQ(read.reference, movement.reference);
    EXPECT_EQ(read.voidsEventId, movement.eventId);
}

TEST(CashMovementRecorded, readsAnOddPayloadAsFarAsItCan)
{
    struct Row
    {
        const char *name;
        const char *payload;
        std::optional<CashMovementType> type;
        qint64 amount;
        CashMovementReason reason;
    };
    // Type names are case-sensitive, so "Deposit" gives no type at all, whereas an unknown reason
    // falls back to other. The amount 12.9 loses its fraction and becomes 12; "500" is text and
    // counts as 0.
    const Row rows[] = {
        {"empty", "{}", std::nullopt, 0, CashMovementReason::other},
        {"unknown type and reason", R"({"type":"Deposit","amount":12.9,"reason":"gift"})", std::nullopt, 12,
         CashMovementReason::other},
        {"amount as text", R"({"type":"deposit","amount":"500","reason":"loan"})", CashMovementType::deposit,
         0, CashMovementReason::loan},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CashMovementReading read = CashMovementReading::fromJson(parseJson(row.payload));
        EXPECT_EQ(read.type, row.type);
        EXPECT_EQ(read.amount, row.amount);
        EXPECT_EQ(read.reason, row.reason);
        EXPECT_FALSE(read.shiftId);
    }
}
