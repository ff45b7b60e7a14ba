#include "data/refunds/shift_cash_hooks.h"

#include "data/cash/cash_movement_repository.h"
#include "data/shifts/shift_repository.h"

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
        movements.record(amount, CashMovementReason::other, shiftId, CashMovementType::withdrawal, currency,
                         QStringLiteral("Cancelación"));
    };
}
