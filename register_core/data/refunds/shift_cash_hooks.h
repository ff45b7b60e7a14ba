#pragma once

#include "data/events/events_types.h"
#include "data/history/sale_history_types.h"

class CashMovementRepository;
class ShiftRepository;

// Points the history's cash callbacks at the shift open at the moment of each void or refund: its
// cash leaves that drawer, foreign cash as a withdrawal of its currency recorded with its event so
// that it reaches the server; with no shift open no drawer moves. The callbacks run inside the
// reversal's unit, so a withdrawal that fails leaves no reversal behind.
void bindShiftOpenAtEachReversal(SaleHistoryHooks &hooks, ShiftRepository &shifts,
                                 CashMovementRepository &movements, EventRecorder record);
