#include "ui/cash/shift_close_types.h"

#include "domain/cash/shift.h"

Json ShiftCloseResult::toPayload(const QString &shiftId) const
{
    return shiftClosedPayload(counts, note, shiftId);
}
