/*
 * Serialises a close result through ShiftClosed; floatLeft, leftInDrawer and print stay out.
 */
#include "ui/cash/shift_close_types.h"

#include "domain/events/shift_events.h"

Json ShiftCloseResult::toPayload(const QString &shiftId) const
{
    return ShiftClosed{shiftId, counts, note}.toJson();
}
