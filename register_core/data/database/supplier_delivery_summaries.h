#pragma once

#include <string>
#include <vector>

namespace SQLite {
class Database;
}

// One row per line of each supplier delivery in the sales history, in the deliveries' time order,
// with its delivery's supplier and purchase order beside the line's product, quantity and unit cost
// as the delivery's text reads them leniently (the last of a repeated member standing, texts or
// nothing, numbers or 0); a delivery without line objects has one row without a product (line -1).
// A delivery whose text is not a JSON map, holds a number out of range or names no supplier gives
// no row. Triggers keep the rows in step with the history; a table made anew, or one whose history
// was made anew without its triggers, is filled from the deliveries already stored. Safe to repeat.
void migrateSupplierDeliverySummaries(SQLite::Database &connection);

// What the history's insert trigger writes for the deliveries copied into it, as statements over
// every history row past a rowid (bound as ?1), each delivery's lines in their order.
std::vector<std::string> deliverySummariesPastRow();
