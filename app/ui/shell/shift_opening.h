#pragma once

#include "data/shifts/shift_recorder.h"
#include "domain/business/cashier.h"
#include "domain/cash/shift.h"
#include "ui/cash/open_shift_logic.h"

#include <vector>

class Register;
class RegisterShell;

// Opens a shift for the cashier and records it (ShiftRecorder::open).
Shift recordShiftOpening(Register &reg, const Cashier &cashier, qint64 openingFloat,
                         const std::vector<OpeningForeignCash> &foreign = {});

// What the open-shift screen calls: records the opening, then lets the shell's gates move on. A
// refused opening is told in a toast and leaves the shell where it was. True when the shift opened.
bool openShift(RegisterShell &shell, const Cashier &cashier, qint64 openingFloat,
               const std::vector<OpeningForeignCash> &foreign = {});
