#pragma once

#include "data/history/sale_history_types.h"

class CashMovementRepository;
class ShiftRepository;

// Points the history's cash callbacks at the shift open now: a void or refund takes its cash out
// of that drawer, foreign cash as a withdrawal of its currency. With no shift open they stay
// absent and no drawer moves.
void bindOpenShiftCash(SaleHistoryHooks &hooks, ShiftRepository &shifts, CashMovementRepository &movements);
// The same callbacks for a history that outlives shifts: each void or refund takes its cash out
// of the shift open at that moment, or moves no drawer when none is. The callbacks run inside the
// reversal's unit, so a withdrawal that fails leaves no reversal behind.
void bindShiftOpenAtEachReversal(SaleHistoryHooks &hooks, ShiftRepository &shifts,
                                 CashMovementRepository &movements);
