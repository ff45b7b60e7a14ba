#pragma once

#include "data/shifts/shift_types.h"

class AppDatabase;

// What the shift's own sales brought in, by payment method and tax rate, voided sales left out.
// Refunds are not deducted: the cut shows them apart.
ShiftSales shiftSales(AppDatabase &database, const QString &shiftId);
