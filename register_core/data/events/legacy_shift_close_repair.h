#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <QString>

#include <functional>
#include <optional>

class EventStoreSqlite;

// The id of the shift that was open at an instant, if any.
using ShiftLookup = std::function<std::optional<QString>(Timestamp)>;

// Older versions recorded shift closes without the shift's id or without the counted cash as a
// whole number; such closes still waiting to be pushed are completed here before they go out.
// Returns how many events were rewritten.
int repairLegacyShiftCloses(EventStoreSqlite &store, const ShiftLookup &shiftAt);

// The counted cash of the primary currency in a list of per-currency counts, truncated to whole
// cents; absent when no count of that currency holds a number.
std::optional<qint64> countedCashFromCounts(const Json &counts);
