#pragma once

#include "domain/base/json.h"

#include <functional>
#include <string>
#include <unordered_set>

class Timestamp;

namespace SQLite {
class Database;
}

// The ids of the sales voided at or after `since` (a void without a sale id names the empty id).
std::unordered_set<std::string> voidedSalesSince(SQLite::Database &connection, const Timestamp &since);

// Every sale of the history recorded at or after `since` and not voided since, oldest first, with its
// payload parsed once (a payload that does not parse arrives as a discarded value); rows whose time
// does not read are passed over. SQLite errors reach the caller.
void forEachSaleSince(SQLite::Database &connection, const Timestamp &since,
                      const std::function<void(const Timestamp &, const Json &)> &visit);
