/*
 * Reads from the database which products have a stock figure that is not kept, checking that each
 * table exists before querying it.
 */
#include "data/stock/untracked_stock.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// Preparing a query on a missing table throws, so callers ask here first.
bool tableExists(SQLite::Database &connection, const char *table)
{
    SQLite::Statement query(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.bind(1, table);
    return query.executeStep();
}

} // namespace

UntrackedStock untrackedStockOf(SQLite::Database &connection)
{
    UntrackedStock untracked;
    // Until the business has confirmed its modules nothing is sold, so the stock stands as read.
    if (tableExists(connection, "business_settings")) {
        SQLite::Statement settings(connection,
                                   "SELECT 1 FROM business_settings WHERE id = 1"
                                   " AND modules_confirmed = 1 AND coalesce(inventory_enabled, 0) = 0");
        // One matching row is enough to mean off; a null inventory_enabled counts as 0 once the
        // modules are confirmed.
        untracked.inventoryOff = settings.executeStep();
    }
    if (tableExists(connection, "kits")) {
        SQLite::Statement kits(connection, "SELECT product_id FROM kits WHERE active = 1");
        while (kits.executeStep()) {
            untracked.kits.insert(kits.getColumn(0).getString());
        }
    }
    return untracked;
}
