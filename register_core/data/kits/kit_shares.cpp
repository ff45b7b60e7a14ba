/*
 * Reads the components and quantities of the kits on sale with one joined query over the
 * register's SQLite tables.
 */
#include "data/kits/kit_shares.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

std::vector<KitShare> kitSharesOf(SQLite::Database &connection)
{
    std::vector<KitShare> shares;
    // Preparing the query against a missing table would throw, so either one absent gives an empty
    // list.
    if (!connection.tableExists("kits") || !connection.tableExists("kit_components")) {
        return shares;
    }
    // An inactive kit product drops all of its rows, an inactive component just its own: a kit of
    // three with one inactive still gives two shares.
    SQLite::Statement query(connection, "SELECT c.kit_id, c.component_id, c.quantity FROM kit_components AS c"
                                        " JOIN kits AS k ON k.product_id = c.kit_id"
                                        " JOIN products AS kp ON kp.id = c.kit_id AND kp.active = 1"
                                        " JOIN products AS cp ON cp.id = c.component_id AND cp.active = 1"
                                        " WHERE k.active = 1 ORDER BY c.kit_id, c.position");
    while (query.executeStep()) {
        shares.push_back(
            {query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getDouble()});
    }
    return shares;
}
