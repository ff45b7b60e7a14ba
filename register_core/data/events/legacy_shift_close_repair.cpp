/*
 * Walks the unsent events, hands a copy of each shift close's payload to the repair, and writes
 * that copy back to the store when the repair reports a change.
 */
#include "legacy_shift_close_repair.h"

#include "data/events/event_store_sqlite.h"
#include "domain/events/event.h"

int repairLegacyShiftCloses(EventStoreSqlite &store, const ShiftLookup &shiftAt)
{
    int repaired = 0;
    for (const Event &event : store.unsent()) {
        if (event.type() != EventType::shiftClosed) {
            continue;
        }
        Json payload = event.payload();
        if (repairLegacyShiftClosed(payload, event.occurredAt(), shiftAt)) {
            store.updatePayload(event.id(), payload);
            ++repaired;
        }
    }
    return repaired;
}
