#include "data/database/supplier_delivery_summaries.h"

#include "data/database/schema_objects.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

namespace {

// The last member `key` of the JSON map `object`: its text, or NULL when it is absent or no text.
std::string lastDeliveryTextOf(const std::string &object, const char *key)
{
    return "(SELECT CASE WHEN m.type = 'text' THEN m.value END FROM json_each(" + object
           + ") AS m WHERE m.key = '" + key + "' ORDER BY m.id DESC LIMIT 1)";
}

// The last member `key` of the JSON map `object` as a real number, or 0 when it is absent or no
// number.
std::string lastDeliveryNumberOf(const std::string &object, const char *key)
{
    return "coalesce((SELECT CASE WHEN m.type IN ('integer', 'real') THEN CAST(m.value AS REAL) ELSE 0.0 END "
           "FROM json_each("
           + object + ") AS m WHERE m.key = '" + key + "' ORDER BY m.id DESC LIMIT 1), 0.0)";
}

// Rows for the history rows picked by `where` that are deliveries the findings can read: a JSON map
// whose numbers all fit a double (the register's reader refuses a text with one that does not), and
// that names its supplier. `lineColumns` gives each row's line, product, quantity and unit cost, over
// `alsoFrom` and `alsoWhere` beside the history row `h`.
std::string deliveryRowsOf(const std::string &where, const std::string &lineColumns,
                           const std::string &alsoFrom, const std::string &alsoWhere)
{
    return "INSERT OR REPLACE INTO supplier_delivery_lines_summary (sort_time, occurred_at, history_row, "
           "supplier_id, order_id, line, product_id, quantity, unit_cost) SELECT * FROM (SELECT "
           "rtrim(h.occurred_at, 'Z'), h.occurred_at, h.rowid, "
           + lastDeliveryTextOf("h.payload", "supplierId") + " AS supplier, "
           + lastDeliveryTextOf("h.payload", "purchaseOrderId") + ", " + lineColumns + " FROM si_history AS h"
           + alsoFrom + " WHERE " + where
           + " AND h.type = 'supplier.delivery' AND json_valid(h.payload) AND json_type(h.payload) = 'object'"
             " AND NOT EXISTS (SELECT 1 FROM json_tree(h.payload) AS n WHERE n.type = 'real'"
             " AND abs(n.atom) > 1.7976931348623157e308)"
           + alsoWhere + ") WHERE supplier IS NOT NULL";
}

// The rows of the line objects of the last "lines" member, when that is a list, of the deliveries
// picked by `where`.
std::string deliveryLinesOf(const std::string &where)
{
    return deliveryRowsOf(
        where,
        "l.key, " + lastDeliveryTextOf("l.value", "productId") + ", "
            + lastDeliveryNumberOf("l.value", "quantity") + ", "
            + lastDeliveryNumberOf("l.value", "unitCost"),
        ", json_each(h.payload) AS top, json_each(CASE WHEN top.type = 'array' THEN "
        "top.value END) AS l",
        " AND top.key = 'lines' AND top.id = (SELECT max(t.id) FROM json_each(h.payload) AS t"
        " WHERE t.key = 'lines') AND l.type = 'object'");
}

// Without a line object, the delivery still counts for its order's first arrival: one row without
// a product.
std::string linelessDeliveriesOf(const std::string &where)
{
    return deliveryRowsOf(
        where, "-1, NULL, 0.0, 0.0", "",
        " AND NOT EXISTS (SELECT 1 FROM supplier_delivery_lines_summary AS s WHERE s.sort_time"
        " = rtrim(h.occurred_at, 'Z') AND s.occurred_at = h.occurred_at AND s.history_row ="
        " h.rowid)");
}

std::string deliverySummaryRowsOf(const std::string &where)
{
    return deliveryLinesOf(where) + "; " + linelessDeliveriesOf(where) + ";";
}

const char *const deliverySummaryInsertTrigger = "supplier_delivery_lines_summary_in";

void createDeliverySummaryTriggers(SQLite::Database &connection)
{
    const std::string readNew = deliverySummaryRowsOf("h.rowid = NEW.rowid");
    const std::string forgetOld =
        "DELETE FROM supplier_delivery_lines_summary WHERE sort_time = rtrim(OLD.occurred_at, 'Z') AND "
        "occurred_at = OLD.occurred_at AND history_row = OLD.rowid;";
    connection.exec(std::string("CREATE TRIGGER IF NOT EXISTS ") + deliverySummaryInsertTrigger
                    + " AFTER INSERT ON si_history WHEN NEW.type = 'supplier.delivery' BEGIN " + readNew
                    + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS supplier_delivery_lines_summary_changed AFTER UPDATE ON "
                    "si_history WHEN OLD.type = 'supplier.delivery' OR NEW.type = 'supplier.delivery' BEGIN "
                    + forgetOld + " " + readNew + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS supplier_delivery_lines_summary_out AFTER DELETE ON "
                    "si_history WHEN OLD.type = 'supplier.delivery' BEGIN "
                    + forgetOld + " END");
}

} // namespace

std::vector<std::string> deliverySummariesPastRow()
{
    // A row's lines, then its line-less row if it has none: rows of one delivery never meet another's.
    const std::string past = "h.rowid > ?1";
    return {deliveryLinesOf(past) + " ORDER BY 3, 6", linelessDeliveriesOf(past) + " ORDER BY 3"};
}

void migrateSupplierDeliverySummaries(SQLite::Database &connection)
{
    // In the order the findings read it, a delivery's lines together: half a year of deliveries is
    // one pass over adjacent pages. Rows of one moment follow the history's own order.
    migrateTriggerKeptSummary(
        connection,
        {.table = "supplier_delivery_lines_summary",
         .create = "CREATE TABLE IF NOT EXISTS supplier_delivery_lines_summary (sort_time TEXT NOT NULL, "
                   "occurred_at TEXT NOT NULL, history_row INTEGER NOT NULL, line INTEGER NOT NULL, "
                   "supplier_id TEXT NOT NULL, order_id TEXT, product_id TEXT, quantity REAL NOT NULL, "
                   "unit_cost REAL NOT NULL, PRIMARY KEY (sort_time, occurred_at, history_row, line)) "
                   "WITHOUT ROWID",
         .insertTrigger = deliverySummaryInsertTrigger,
         .createTriggers = createDeliverySummaryTriggers,
         .fill = [](SQLite::Database &database) { database.exec(deliverySummaryRowsOf("true")); }});
}
