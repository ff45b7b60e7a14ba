#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

// Values by day index, in day order, in one flat array. Sales arrive in time order, so a new day
// is nearly always the last and windows are trimmed from the front: a node-based map paid a cache
// miss for every step of every lookup on the sale's road.
class DayMap final
{
public:
    using Entry = std::pair<std::int64_t, double>;
    using const_iterator = std::vector<Entry>::const_iterator;

    DayMap() = default;
    DayMap(std::initializer_list<Entry> entries);

    // The value of the day, created at 0 when absent; `isNew` tells which.
    double &at(std::int64_t day, bool &isNew);
    double &operator[](std::int64_t day);
    double *find(std::int64_t day);
    const double *find(std::int64_t day) const;
    bool contains(std::int64_t day) const { return find(day) != nullptr; }
    // The days from `day` on, in order.
    const_iterator lowerBound(std::int64_t day) const;
    void eraseBefore(std::int64_t day);

    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    bool operator==(const DayMap &other) const = default;

private:
    std::vector<Entry> _entries;
};
