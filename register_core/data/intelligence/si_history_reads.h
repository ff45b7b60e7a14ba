#pragma once

#include "data/intelligence/si_voided_sales.h"
#include "domain/base/json.h"

#include <functional>
#include <string>
#include <unordered_set>

class Timestamp;

namespace SQLite {
class Database;
}

// Every sale of the history recorded at or after `since` and not voided since, oldest first, with its
// payload parsed once (a payload that does not parse arrives as a discarded value); rows whose time
// does not read are passed over. SQLite errors reach the caller.
void forEachSaleSince(SQLite::Database &connection, const Timestamp &since,
                      const std::function<void(const Timestamp &, const Json &)> &visit);
