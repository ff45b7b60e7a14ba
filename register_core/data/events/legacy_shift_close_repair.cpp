#include "legacy_shift_close_repair.h"

#include "data/events/event_store_sqlite.h"
#include "domain/events/event.h"

#include <cmath>

namespace {

const char *const primaryCurrency = "MXN";

bool hasCounts(const Json &payload)
{
    const auto counts = payload.find("counts");
    return counts != payload.end() && counts->is_array() && !counts->empty();
}

bool hasShiftId(const Json &payload)
{
    const auto shiftId = payload.find("shiftId");
    return shiftId != payload.end() && shiftId->is_string() && !shiftId->get<std::string>().empty();
}

// Fills in the shift id; a lookup that finds nothing drops the empty key without counting as a change.
bool repairShiftId(Json &payload, Timestamp occurredAt, const ShiftLookup &shiftAt)
{
    if (hasShiftId(payload)) {
        return false;
    }
    const std::optional<QString> shiftId = shiftAt(occurredAt);
    if (shiftId && !shiftId->isEmpty()) {
        payload["shiftId"] = jsonValue(*shiftId);
        return true;
    }
    payload.erase("shiftId");
    return false;
}

bool repairCountedCash(Json &payload)
{
    const auto countedCash = payload.find("countedCash");
    if (countedCash != payload.end() && countedCash->is_number_integer()) {
        return false;
    }
    const std::optional<qint64> computed = countedCashFromCounts(payload["counts"]);
    if (!computed) {
        return false;
    }
    payload["countedCash"] = *computed;
    return true;
}

} // namespace

std::optional<qint64> countedCashFromCounts(const Json &counts)
{
    if (!counts.is_array()) {
        return std::nullopt;
    }
    std::optional<qint64> total;
    for (const Json &count : counts) {
        if (!count.is_object()) {
            continue;
        }
        const auto currency = count.find("currency");
        const auto countedCash = count.find("countedCash");
        if (currency == count.end() || *currency != primaryCurrency || countedCash == count.end()
            || !countedCash->is_number()) {
            continue;
        }
        const qint64 whole = countedCash->is_number_integer()
                                 ? countedCash->get<qint64>()
                                 : static_cast<qint64>(std::trunc(countedCash->get<double>()));
        total = total.value_or(0) + whole;
    }
    return total;
}

int repairLegacyShiftCloses(EventStoreSqlite &store, const ShiftLookup &shiftAt)
{
    int repaired = 0;
    for (const Event &event : store.unsent()) {
        if (event.type() != EventType::shiftClosed || !hasCounts(event.payload())) {
            continue;
        }
        Json payload = event.payload();
        const bool shiftChanged = repairShiftId(payload, event.occurredAt(), shiftAt);
        const bool cashChanged = repairCountedCash(payload);
        if (shiftChanged || cashChanged) {
            store.updatePayload(event.id(), payload);
            ++repaired;
        }
    }
    return repaired;
}
