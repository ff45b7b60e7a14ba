#pragma once

#include <string>
#include <unordered_set>

namespace SQLite {
class Database;
}

// The products whose own stock the register does not count: every product while the business keeps
// no inventory (its sales move no stock), and each active kit (its sales move its components). Their
// stock figure is whatever was last left there, not what is on the shelf.
struct UntrackedStock
{
    bool inventoryOff = false;
    std::unordered_set<std::string> kits;

    bool covers(const std::string &productId) const { return inventoryOff || kits.contains(productId); }
};

// Read afresh; a database without the settings or kit tables yet keeps every product's stock.
UntrackedStock untrackedStockOf(SQLite::Database &connection);
