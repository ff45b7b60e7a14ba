/*
 * Keeps values in a vector sorted by day, with each day at most once. Lookups and insertions try
 * the last entry first and fall back to a binary search, which relies on that order. Every
 * insertion goes through at, which places the day where the order holds.
 */
#include "intelligence/day_map.h"

#include <algorithm>

namespace {

bool dayBefore(const DayMap::Entry &entry, std::int64_t day)
{
    return entry.first < day;
}

} // namespace

DayMap::DayMap(std::initializer_list<Entry> entries)
{
    // Entries may come in any order, and a day given twice keeps its last value.
    for (const Entry &entry : entries) {
        (*this)[entry.first] = entry.second;
    }
}

// The returned reference lasts only until the next insertion or erasure, which may move the
// entries.
double &DayMap::at(std::int64_t day, bool &isNew)
{
    if (!_entries.empty() && _entries.back().first <= day) {
        isNew = _entries.back().first != day;
        if (isNew) {
            _entries.emplace_back(day, 0.0);
        }
        return _entries.back().second;
    }
    const auto place = std::lower_bound(_entries.begin(), _entries.end(), day, dayBefore);
    isNew = place == _entries.end() || place->first != day;
    return isNew ? _entries.emplace(place, day, 0.0)->second : place->second;
}

double &DayMap::operator[](std::int64_t day)
{
    bool isNew = false;
    return at(day, isNew);
}

double *DayMap::find(std::int64_t day)
{
    // as_const selects the const overload; without it this method would call itself forever.
    return const_cast<double *>(std::as_const(*this).find(day));
}

const double *DayMap::find(std::int64_t day) const
{
    if (!_entries.empty() && _entries.back().first == day) {
        return &_entries.back().second;
    }
    const auto place = std::lower_bound(_entries.begin(), _entries.end(), day, dayBefore);
    return place != _entries.end() && place->first == day ? &place->second : nullptr;
}

DayMap::const_iterator DayMap::lowerBound(std::int64_t day) const
{
    return std::lower_bound(_entries.begin(), _entries.end(), day, dayBefore);
}

void DayMap::eraseBefore(std::int64_t day)
{
    // Looking at the first entry spares the search when nothing is old enough. The given day
    // itself stays.
    if (!_entries.empty() && _entries.front().first < day) {
        _entries.erase(_entries.begin(), std::lower_bound(_entries.begin(), _entries.end(), day, dayBefore));
    }
}
