#include "data/reports/sale_product_index.h"

#include "data/database/scoped_savepoint.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

namespace {

// The products of one sale row's lines, from text JSON only: a damaged payload or an odd line
// yields nothing rather than failing the recording that fires the trigger.
std::string productsOfSale(const std::string &row)
{
    return "SELECT DISTINCT product_id, " + row + ".id, " + row
           + ".occurred_at FROM (SELECT CASE WHEN j.type = 'object' THEN CASE WHEN "
             "json_type(j.value, '$.productId') = 'text' THEN json_extract(j.value, '$.productId') END END "
             "AS product_id FROM json_each(CASE WHEN json_valid("
           + row + ".payload) THEN " + row
           + ".payload ELSE '{}' END, '$.lines') AS j) WHERE product_id IS NOT NULL";
}

const char *const insertPairs =
    "INSERT OR IGNORE INTO sale_products (product_id, sale_event_id, occurred_at) ";

// The table, the triggers that keep it in step with `events` and the pairs of the sales already
// recorded, as one step: a register stopped half-way finds no table and starts again.
void createAndFill(SQLite::Database &connection)
{
    ScopedSavepoint savepoint(connection, "sale_products");
    connection.exec("CREATE TABLE sale_products (product_id TEXT NOT NULL, sale_event_id TEXT NOT NULL, "
                    "occurred_at TEXT NOT NULL, PRIMARY KEY (product_id, sale_event_id)) WITHOUT ROWID");
    connection.exec("CREATE INDEX idx_sale_products_sale ON sale_products (sale_event_id)");
    connection.exec(
        "CREATE TRIGGER sale_products_recorded AFTER INSERT ON events WHEN NEW.type = 'sale.recorded' "
        "BEGIN "
        + std::string(insertPairs) + productsOfSale("NEW") + "; END");
    connection.exec(
        "CREATE TRIGGER sale_products_rewritten AFTER UPDATE OF payload ON events "
        "WHEN NEW.type = 'sale.recorded' BEGIN DELETE FROM sale_products WHERE sale_event_id = OLD.id; "
        + std::string(insertPairs) + productsOfSale("NEW") + "; END");
    connection.exec(
        "CREATE TRIGGER sale_products_purged AFTER DELETE ON events WHEN OLD.type = 'sale.recorded' "
        "BEGIN DELETE FROM sale_products WHERE sale_event_id = OLD.id; END");
    connection.exec(
        std::string(insertPairs)
        + "SELECT product_id, id, occurred_at FROM (SELECT e.id, e.occurred_at, CASE WHEN j.type = "
          "'object' THEN CASE WHEN json_type(j.value, '$.productId') = 'text' THEN "
          "json_extract(j.value, '$.productId') END END AS product_id FROM events AS e, "
          "json_each(CASE WHEN json_valid(e.payload) THEN e.payload ELSE '{}' END, '$.lines') AS j "
          "WHERE e.type = 'sale.recorded') WHERE product_id IS NOT NULL");
    savepoint.release();
}

} // namespace

// The backfill parses every stored sale, so it runs only when the table is missing; from then on
// the triggers keep the pairs, and each later call costs one look at the schema.
void ensureSaleProductIndex(SQLite::Database &connection)
{
    SQLite::Statement exists(connection,
                             "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sale_products'");
    if (!exists.executeStep()) {
        createAndFill(connection);
    }
    // Finds a product's latest sale without walking all of its sales.
    connection.exec("DROP INDEX IF EXISTS idx_sale_products_latest");
    connection.exec("CREATE INDEX IF NOT EXISTS idx_sale_products_last_sale ON sale_products (product_id, "
                    "rtrim(occurred_at, 'Z'))");
}
