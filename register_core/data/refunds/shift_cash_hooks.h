#pragma once

#include "data/history/sale_history_types.h"

class CashMovementRepository;
class ShiftRepository;

// Points the history's cash callbacks at the shift open now: a void or refund takes its cash out
// of that drawer, foreign cash as a withdrawal of its currency. With no shift open they stay
// absent and no drawer moves.
void bindOpenShiftCash(SaleHistoryHooks &hooks, ShiftRepository &shifts, CashMovementRepository &movements);
