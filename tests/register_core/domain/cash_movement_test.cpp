/*
 * Checks how cash movements translate between stored keys, enum values and Spanish labels, and how
 * they count toward the total. Type keys are strict and throw on unknown text, while reason keys
 * fall back to a general value. The last case changes one sample withdrawal step by step, so each
 * expectation there depends on the statements before it.
 */
#include "domain/cash/cash_movement.h"

#include "domain/base/errors.h"
#include "support/sample_cash_movement.h"

#include <gtest/gtest.h>

TEST(CashMovementType, rejectsUnknownKeys)
{
    EXPECT_EQ(cashMovementTypeFromKey(QStringLiteral("withdrawal")), CashMovementType::withdrawal);
    EXPECT_EQ(cashMovementTypeFromKey(QStringLiteral("deposit")), CashMovementType::deposit);
    // Matching is exact. A capital letter, an empty key and a Spanish word each raise StateError,
    // because a type guessed wrongly would turn 25000 into -25000.
    for (const QString &key : {QStringLiteral("Deposit"), QStringLiteral(""), QStringLiteral("retiro")}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_THROW(cashMovementTypeFromKey(key), StateError);
    }
    EXPECT_EQ(cashMovementTypeVerb(CashMovementType::withdrawal), QStringLiteral("Sacar"));
    EXPECT_EQ(cashMovementTypeLabel(CashMovementType::deposit), QStringLiteral("Ingreso"));
}

TEST(CashMovementReason, readsKeysAndFallsBackToOther)
{
    for (CashMovementReason reason : cashMovementReasons) {
        EXPECT_EQ(cashMovementReasonFromKey(cashMovementReasonKey(reason)), reason);
    }
    EXPECT_EQ(cashMovementReasonKey(CashMovementReason::safeDrop), QStringLiteral("safe_drop"));
    EXPECT_EQ(cashMovementReasonKey(CashMovementReason::serviceSale), QStringLiteral("service_sale"));
    EXPECT_EQ(cashMovementReasonLabel(CashMovementReason::safeDrop), QStringLiteral("Caja fuerte (fajilla)"));
    EXPECT_EQ(cashMovementReasonLabel(CashMovementReason::loan), QStringLiteral("Préstamo"));
    // The stored form is safe_drop, so the enumerator's own spelling counts as unknown text, just
    // like a null string.
    EXPECT_EQ(cashMovementReasonFromKey(QStringLiteral("safeDrop")), CashMovementReason::other);
    EXPECT_EQ(cashMovementReasonFromKey(QString()), CashMovementReason::other);
}

TEST(CashMovementReason, offersOnlySelectableReasonsOfTheType)
{
    using R = CashMovementReason;
    EXPECT_EQ(cashMovementReasonsFor(CashMovementType::withdrawal),
              (std::vector<R>{R::safeDrop, R::supplierPayment, R::bankDeposit, R::storeExpense, R::loan,
                              R::other}));
    EXPECT_EQ(cashMovementReasonsFor(CashMovementType::deposit),
              (std::vector<R>{R::loan, R::changeFund, R::other}));
    // shortage and serviceSale appear in neither list above, although both are valid reasons for a
    // movement.
    EXPECT_FALSE(cashMovementReasonSelectable(R::shortage));
    EXPECT_EQ(cashMovementReasonAllowedTypes(R::serviceSale), 2);
}

TEST(CashMovement, signedAmountFollowsTypeAndCancellation)
{
    CashMovement movement = sampleSupplierWithdrawal();
    EXPECT_EQ(movement.signedAmount(), -25000);
    movement.type = CashMovementType::deposit;
    EXPECT_EQ(movement.signedAmount(), 25000);
    // Setting cancelledAt alone takes the result from 25000 to 0; type and amount keep their
    // values.
    movement.cancelledAt = Timestamp::fromMicros(1'700'000'100'000'000);
    EXPECT_EQ(movement.signedAmount(), 0);
}
