#pragma once

#include "intelligence/si_time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace SQLite {
class Database;
}

// Hashes text and views of it alike, so a table keyed by product id is searched with a view of a
// row's text.
struct SiProductIdHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Units of each product on consecutive local days, oldest first.
using SiUnitsPerDay = std::unordered_map<std::string, std::vector<double>, SiProductIdHash, std::equal_to<>>;

// The units of each product sold in the history's sales, not voided, on the `count` local days from
// local day `first` up to `now`; products without a line in that time are absent, or hold only
// zeros. Days whose offset from UTC is whole hours and does not change within the UTC day are read
// from the hourly per-day summary; the others from the per-line summary. SQLite errors reach the
// caller.
SiUnitsPerDay siHistoryDayUnits(SQLite::Database &connection, const LocalTimeZone &zone, SiInstant now,
                                std::int64_t first, int count);

// `siHistoryDayUnits` read a few UTC days at a time, for a caller on the interface thread that lets
// the event loop have its turn between two reads; the same units whatever the slices. It keeps no
// statement open between two reads, and borrows the zone, which must outlive it.
class SiHistoryDayReading final
{
public:
    SiHistoryDayReading(SQLite::Database &connection, const LocalTimeZone &zone, SiInstant now,
                        std::int64_t first, int count);
    SiHistoryDayReading(const SiHistoryDayReading &) = delete;
    SiHistoryDayReading &operator=(const SiHistoryDayReading &) = delete;

    // Reads up to `days` more UTC days (the voided sales' lines with the last ones); whether any
    // are left.
    bool readNext(SQLite::Database &connection, int days);
    // The units read so far; all of them once `readNext` answered false.
    SiUnitsPerDay take() { return std::move(_units); }

private:
    const LocalTimeZone &_zone;
    std::int64_t _first;
    int _count;
    std::unordered_set<std::string> _voided;
    std::int64_t _firstUtcDay;
    // Each UTC day's whole-hour offset; none for a day read line by line.
    std::vector<std::optional<int>> _offsets;
    std::size_t _nextDay = 0;
    SiUnitsPerDay _units;
};
