#pragma once

#include <string>
#include <unordered_set>

class Timestamp;

namespace SQLite {
class Database;
}

// Ids of the sales whose void, recorded at or after `since`, stands in `si_history`; a void never
// comes before its sale, so `since` as early as the sales asked about finds every void of them.
std::unordered_set<std::string> voidedSalesSince(SQLite::Database &connection, const Timestamp &since);
