#pragma once

#include <string>
#include <vector>

namespace SQLite {
class Database;
}

// What one kit sold takes of one of its components: `quantity` of `componentId`.
struct KitShare
{
    std::string kitId;
    std::string componentId;
    double quantity = 0;
};

// Every kit's shares, each kit's components in their order, as the stock expands a kit sold
// (`unitsPerSold`): only active kits whose own product is active, and only the components the
// catalogue sells. None while the kit tables are missing.
std::vector<KitShare> kitSharesOf(SQLite::Database &connection);
