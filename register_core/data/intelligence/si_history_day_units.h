#pragma once

#include "intelligence/si_time.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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
