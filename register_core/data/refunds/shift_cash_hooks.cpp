/*
 * Fills two of the history's callbacks so that money given back is booked on whichever shift is
 * open when the callback runs. Both look the shift up anew on each call.
 */
#include "data/refunds/shift_cash_hooks.h"

#include "data/cash/cash_movement_book.h"
#include "data/shifts/shift_repository.h"

void bindShiftOpenAtEachReversal(SaleHistoryHooks &hooks, ShiftRepository &shifts,
                                 CashMovementRepository &movements, EventRecorder record)
{
    // The sign is flipped here: an amount of 500 is posted to the shift as -500.
    hooks.journalPost = [&shifts](qint64 amount, const QString &kind, const QString &ref) {
        if (const std::optional<Shift> open = shifts.currentOpen()) {
            shifts.post(open->id, -amount, kind, ref);
        }
    };
    // The lambda owns its CashMovementBook; `shifts` is held by reference and must outlive the
    // hooks.
    hooks.foreignCashOut = [&shifts, book = CashMovementBook(movements, std::move(record))](
                               const QString &currency, qint64 amount, const QString &) mutable {
        const std::optional<Shift> open = shifts.currentOpen();
        if (!open) {
            return;
        }
        // Foreign bills given back leave that currency's drawer, as the sale put them into it.
        book.record(CashMovementRequest{CashMovementType::withdrawal, amount, CashMovementReason::other,
                                        currency, QStringLiteral("Cancelación")},
                    open->id);
    };
}
