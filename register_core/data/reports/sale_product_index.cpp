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

// The pairs of the sales of `events` (as `e`) that `where` picks.
std::string pairsOfEvents(const std::string &where)
{
    return std::string(insertPairs)
           + "SELECT product_id, id, occurred_at FROM (SELECT e.id, e.occurred_at, CASE WHEN j.type = "
             "'object' THEN CASE WHEN json_type(j.value, '$.productId') = 'text' THEN "
             "json_extract(j.value, '$.productId') END END AS product_id FROM events AS e, "
             "json_each(CASE WHEN json_valid(e.payload) THEN e.payload ELSE '{}' END, '$.lines') AS j "
             "WHERE e.type = 'sale.recorded' AND "
           + where + ") WHERE product_id IS NOT NULL";
}

// The table, the triggers that keep it in step with `events` and the pairs of the sales already
// recorded, as one step: a register stopped half-way finds no table and starts again.
void createAndFill(SQLite::Database &connection)
{
    ScopedSavepoint savepoint(connection, "sale_products");
    connection.exec("CREATE TABLE sale_products (product_id TEXT NOT NULL, sale_event_id TEXT NOT NULL, "
                    "occurred_at TEXT NOT NULL, PRIMARY KEY (product_id, sale_event_id)) WITHOUT ROWID");
    connection.exec("CREATE INDEX idx_sale_products_sale ON sale_products (sale_event_id)");
    connection.exec(
        "CREATE TRIGGER sale_products_rewritten AFTER UPDATE OF payload ON events "
        "WHEN NEW.type = 'sale.recorded' BEGIN DELETE FROM sale_products WHERE sale_event_id = OLD.id; "
        + std::string(insertPairs) + productsOfSale("NEW") + "; END");
    connection.exec(
        "CREATE TRIGGER sale_products_purged AFTER DELETE ON events WHEN OLD.type = 'sale.recorded' "
        "BEGIN DELETE FROM sale_products WHERE sale_event_id = OLD.id; END");
    connection.exec(pairsOfEvents("true"));
    savepoint.release();
}

// Each product's latest pair, voided or not: the slow movers read it instead of two walks of the
// product's pairs for each of the catalogue's products. Of pairs at the same time, the greatest
// sale id is kept, the one a backward walk of the index meets first.
void createLastSales(SQLite::Database &connection)
{
    ScopedSavepoint savepoint(connection, "sale_product_last_sales");
    connection.exec("CREATE TABLE sale_product_last_sales (product_id TEXT PRIMARY KEY, sort_time TEXT NOT "
                    "NULL, occurred_at TEXT NOT NULL, sale_event_id TEXT NOT NULL) WITHOUT ROWID");
    const std::string later = "excluded.sort_time > sort_time OR (excluded.sort_time = sort_time AND "
                              "excluded.sale_event_id > sale_event_id)";
    connection.exec("CREATE TRIGGER sale_product_last_sales_in AFTER INSERT ON sale_products BEGIN INSERT "
                    "INTO sale_product_last_sales (product_id, sort_time, occurred_at, sale_event_id) VALUES "
                    "(NEW.product_id, rtrim(NEW.occurred_at, 'Z'), NEW.occurred_at, NEW.sale_event_id) ON "
                    "CONFLICT (product_id) DO UPDATE SET sort_time = excluded.sort_time, occurred_at = "
                    "excluded.occurred_at, sale_event_id = excluded.sale_event_id WHERE "
                    + later + "; END");
    // A product's latest pair gone (a purge, a rewritten sale): its next latest takes its place.
    const std::string latestOf =
        "INSERT INTO sale_product_last_sales (product_id, sort_time, occurred_at, sale_event_id) SELECT "
        "product_id, rtrim(occurred_at, 'Z'), occurred_at, sale_event_id FROM sale_products "
        "WHERE product_id = OLD.product_id ORDER BY rtrim(occurred_at, 'Z') DESC, "
        "sale_event_id DESC LIMIT 1";
    connection.exec("CREATE TRIGGER sale_product_last_sales_out AFTER DELETE ON sale_products WHEN EXISTS "
                    "(SELECT 1 FROM sale_product_last_sales WHERE product_id = OLD.product_id AND "
                    "sale_event_id = OLD.sale_event_id) BEGIN DELETE FROM sale_product_last_sales WHERE "
                    "product_id = OLD.product_id; "
                    + latestOf + "; END");
    connection.exec("INSERT INTO sale_product_last_sales (product_id, sort_time, occurred_at, sale_event_id) "
                    "SELECT product_id, rtrim(occurred_at, 'Z'), occurred_at, sale_event_id FROM (SELECT "
                    "product_id, occurred_at, sale_event_id, row_number() OVER (PARTITION BY product_id "
                    "ORDER BY rtrim(occurred_at, 'Z') DESC, sale_event_id DESC) AS n FROM sale_products) "
                    "WHERE n = 1");
    savepoint.release();
}

} // namespace

// The backfill parses every stored sale, so it runs only when the table is missing; from then on
// the pairs are kept as sales are recorded, changed or purged, and each later call costs one look at
// the schema.
void ensureSaleProductIndex(SQLite::Database &connection)
{
    SQLite::Statement exists(connection,
                             "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sale_products'");
    if (!exists.executeStep()) {
        createAndFill(connection);
    }
    // The pairs of a new sale are written after its commit; files written before wrote them inside it.
    connection.exec("DROP TRIGGER IF EXISTS sale_products_recorded");
    // Finds a product's latest sale without walking all of its sales.
    connection.exec("DROP INDEX IF EXISTS idx_sale_products_latest");
    connection.exec("CREATE INDEX IF NOT EXISTS idx_sale_products_last_sale ON sale_products (product_id, "
                    "rtrim(occurred_at, 'Z'))");
    if (!connection.tableExists("sale_product_last_sales")) {
        createLastSales(connection);
    }
}

std::string saleProductPairsPastMark()
{
    return pairsOfEvents("e.rowid > ?1 AND e.rowid <= ?2 AND NOT EXISTS (SELECT 1 FROM sale_products AS k "
                         "WHERE k.sale_event_id = e.id)");
}
