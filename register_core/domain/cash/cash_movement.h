#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

enum class CashMovementType {
    withdrawal,
    deposit,
};

QString cashMovementTypeKey(CashMovementType type);
// Throws StateError for a key it does not know: a damaged type must not become money in or out.
CashMovementType cashMovementTypeFromKey(const QString &key);
QString cashMovementTypeVerb(CashMovementType type);
QString cashMovementTypeLabel(CashMovementType type);
CashMovementType oppositeOf(CashMovementType type);

// Why cash entered or left the drawer.
enum class CashMovementReason {
    safeDrop,
    supplierPayment,
    bankDeposit,
    storeExpense,
    loan,
    changeFund,
    other,
    shortage,    // recorded by a shift close that comes up short
    serviceSale, // recorded by the sale of top-ups and bill payments
};

inline constexpr std::array<CashMovementReason, 9> cashMovementReasons{
    CashMovementReason::safeDrop,    CashMovementReason::supplierPayment,
    CashMovementReason::bankDeposit, CashMovementReason::storeExpense,
    CashMovementReason::loan,        CashMovementReason::changeFund,
    CashMovementReason::other,       CashMovementReason::shortage,
    CashMovementReason::serviceSale};

QString cashMovementReasonKey(CashMovementReason reason);
// A key that names no reason reads as `other`.
CashMovementReason cashMovementReasonFromKey(const QString &key);
QString cashMovementReasonLabel(CashMovementReason reason);
// 1 = withdrawal, 2 = deposit, 3 = both.
int cashMovementReasonAllowedTypes(CashMovementReason reason);
// False for the reasons only the system records.
bool cashMovementReasonSelectable(CashMovementReason reason);
// The reasons a person may pick for that type, in declaration order.
std::vector<CashMovementReason> cashMovementReasonsFor(CashMovementType type);

// Cash put into or taken out of the drawer during a shift.
struct CashMovement
{
    QString id;
    QString shiftId;
    CashMovementType type = CashMovementType::withdrawal;
    qint64 amount = 0; // positive cents of `currency`
    QString currency;
    CashMovementReason reason = CashMovementReason::other;
    std::optional<QString> reference;
    Timestamp occurredAt;
    std::optional<QString> eventId;
    std::optional<Timestamp> cancelledAt;
    std::optional<QString> cancelEventId;

    bool isCancelled() const { return cancelledAt.has_value(); }
    // What the movement does to the drawer: nothing once cancelled.
    qint64 signedAmount() const;
};
