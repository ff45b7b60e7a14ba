#pragma once

#include "data/panorama/panorama_types.h"

namespace SQLite {
class Database;
}

// The branch's sales of the last 100 days as this register knows them: its own recorded sales
// and those of the branch's other registers that reached its sales history. A sale present in
// both tables counts once; a sale voided on any register of the branch counts nowhere.
std::vector<PanoramaSale> localPanoramaSales(SQLite::Database &connection, Timestamp now);

// Another branch's sales as the server lists them. Throws TypeError on an entry that is not a
// sale (an id that is not text, a time that is not ISO-8601 text, a payload that is not a map).
std::vector<PanoramaSale> panoramaSalesFromServer(const std::vector<Json> &entries);
