#pragma once

#include "data/cash/cash_movement_book.h"
#include "domain/business/cashier.h"
#include "domain/cash/currency.h"
#include "domain/cash/shift.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <vector>

class Register;
class RegisterShell;

// A drawer holding more than the business allows.
struct OverLimitEntry
{
    qint64 balance = 0;
    Currency currency;
    qint64 max = 0;
};

// The drawers of the shift strictly above their maximum, the primary currency first.
std::vector<OverLimitEntry> overLimit(Register &reg, const QString &shiftId);

struct ForcedWithdrawalTexts
{
    QString title;
    QString subtitle;
    QString body;
};
ForcedWithdrawalTexts forcedWithdrawalTexts(const OverLimitEntry &entry);

// Records a withdrawal asked for by the form with its event. Any reason other than a safe drop
// needs the cashier's right to withdraw, or another person's authorisation at `place`; refused,
// nothing is recorded and the answer is false.
QCoro::Task<bool> recordDrawerWithdrawal(QPointer<RegisterShell> shell, QPointer<QWidget> place,
                                         Cashier cashier, QString shiftId, CashMovementRequest request);

// For each drawer over its limit: a warning, then the movement form prefilled with a safe drop of the
// excess. True when at the end no drawer is over its limit; false when the cashier declined a step,
// withdrew less than the excess or the shell went away. Earlier withdrawals stay recorded.
QCoro::Task<bool> forceWithdrawal(QPointer<RegisterShell> shell, Shift shift, Cashier cashier);

// The shell's check as a charge starts: a ticket on credit needs the right to sell on credit, and
// a drawer over its maximum needs its withdrawal first. A refusal as the text to show, or none
// when the charge may go on.
QCoro::Task<std::optional<QString>> preChargeRefusal(QPointer<RegisterShell> shell, QPointer<QWidget> place,
                                                     bool creditOn, Cashier cashier,
                                                     std::optional<Shift> shift);
