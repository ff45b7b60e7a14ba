#pragma once

#include "data/intelligence/si_sale_payload.h"

#include <vector>

class Timestamp;

namespace SQLite {
class Database;
}

// Every sale of the history recorded at or after `since` and not voided since, oldest first, with its
// sold lines read once from the stored text (a payload that does not parse gives a sale without
// lines); rows whose time does not read are passed over. SQLite errors reach the caller.
std::vector<SiSoldSale> soldSalesSince(SQLite::Database &connection, const Timestamp &since);
