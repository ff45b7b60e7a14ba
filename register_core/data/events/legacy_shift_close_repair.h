#pragma once

#include "domain/events/shift_events.h"

class EventStoreSqlite;

// Older versions recorded shift closes without the shift's id or without the counted cash as a
// whole number; such closes still waiting to be pushed are completed here before they go out.
// Returns how many events were rewritten.
int repairLegacyShiftCloses(EventStoreSqlite &store, const ShiftLookup &shiftAt);
