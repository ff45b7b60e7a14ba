#include "data/refunds/shift_cash_hooks.h"

#include "data/cash/cash_movement_repository.h"
#include "data/shifts/shift_repository.h"

namespace {

// Foreign bills given back leave that currency's drawer, as the sale put them into it.
void withdrawForeignCash(CashMovementRepository &movements, const QString &shiftId, const QString &currency,
                         qint64 amount)
{
    movements.record(amount, CashMovementReason::other, shiftId, CashMovementType::withdrawal, currency,
                     QStringLiteral("Cancelación"));
}

} // namespace

void bindOpenShiftCash(SaleHistoryHooks &hooks, ShiftRepository &shifts, CashMovementRepository &movements)
{
    const std::optional<Shift> open = shifts.currentOpen();
    if (!open) {
        hooks.journalPost = nullptr;
        hooks.foreignCashOut = nullptr;
        return;
    }
    const QString shiftId = open->id;
    hooks.journalPost = [&shifts, shiftId](qint64 amount, const QString &kind, const QString &ref) {
        shifts.post(shiftId, -amount, kind, ref);
    };
    hooks.foreignCashOut = [&movements, shiftId](const QString &currency, qint64 amount, const QString &) {
        withdrawForeignCash(movements, shiftId, currency, amount);
    };
}

void bindShiftOpenAtEachReversal(SaleHistoryHooks &hooks, ShiftRepository &shifts,
                                 CashMovementRepository &movements)
{
    hooks.journalPost = [&shifts](qint64 amount, const QString &kind, const QString &ref) {
        if (const std::optional<Shift> open = shifts.currentOpen()) {
            shifts.post(open->id, -amount, kind, ref);
        }
    };
    hooks.foreignCashOut = [&shifts, &movements](const QString &currency, qint64 amount, const QString &) {
        if (const std::optional<Shift> open = shifts.currentOpen()) {
            withdrawForeignCash(movements, open->id, currency, amount);
        }
    };
}
