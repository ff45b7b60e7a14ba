#include "data/database/sale_summaries.h"

#include "data/database/scoped_savepoint.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

namespace {

// The text of the map `object` at `key`, or NULL when it is absent or not a text.
std::string textAt(const std::string &object, const char *key)
{
    const std::string path = std::string("'$.") + key + "'";
    return "(CASE WHEN json_type(" + object + ", " + path + ") = 'text' THEN json_extract(" + object + ", "
           + path + ") END)";
}

// A number of the map `object` at `key`, or 0 when it is absent or not a number, as the
// dashboard reads payloads.
std::string numberAt(const std::string &object, const char *key)
{
    const std::string path = std::string("'$.") + key + "'";
    return "(CASE WHEN json_type(" + object + ", " + path + ") IN ('integer', 'real') THEN json_extract("
           + object + ", " + path + ") ELSE 0 END)";
}

// The rows of one table's sales picked by `where` whose payload is a map. A total that is not
// whole counts its whole part; each line's cost is rounded half away from zero before it is summed.
std::string summariesFrom(const char *table, const std::string &where)
{
    const std::string payload = "s.payload";
    return std::string(
               "INSERT OR REPLACE INTO sale_summaries (id, source, occurred_at, sort_time, total, cost, "
               "cashier_name, cashier_id) SELECT s.id, '")
           + table + "', s.occurred_at, rtrim(s.occurred_at, 'Z'), CASE json_type(" + payload
           + ", '$.total') WHEN 'integer' THEN json_extract(" + payload
           + ", '$.total') WHEN 'real' THEN CAST(json_extract(" + payload
           + ", '$.total') AS INTEGER) ELSE 0 END, CASE WHEN json_type(" + payload
           + ", '$.lines') = 'array' THEN (SELECT coalesce(CAST(sum(round(" + numberAt("l.value", "unitCost")
           + " * " + numberAt("l.value", "quantity") + ")) AS INTEGER), 0) FROM json_each(" + payload
           + ", '$.lines') AS l WHERE l.type = 'object') ELSE 0 END, CASE WHEN json_type(" + payload
           + ", '$.cashierName') = 'text' THEN json_extract(" + payload + ", '$.cashierName') END, "
           + textAt(payload, "cashierId") + " FROM " + table + " AS s WHERE " + where
           + " AND s.type = 'sale.recorded' AND json_valid(s.payload) AND json_type(s.payload) = 'object'";
}

// Each table's triggers touch only that table's rows of the summary, so either table can be
// rebuilt or set aside without the other's triggers reaching for it. `replace` drops triggers
// written for an older form of the summary first.
void createTriggers(SQLite::Database &connection, const char *table, bool replace)
{
    const std::string name = std::string("sale_summaries_") + table;
    if (replace) {
        for (const char *when : {"_in", "_changed", "_out"}) {
            connection.exec("DROP TRIGGER IF EXISTS " + name + when);
        }
    }
    const std::string forgetOld =
        std::string("DELETE FROM sale_summaries WHERE id = OLD.id AND source = '") + table + "';";
    const std::string readNew = summariesFrom(table, "s.id = NEW.id") + ";";
    connection.exec("CREATE TRIGGER IF NOT EXISTS " + name + "_in AFTER INSERT ON " + table
                    + " WHEN NEW.type = 'sale.recorded' BEGIN " + readNew + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS " + name
                    + "_changed AFTER UPDATE OF id, type, occurred_at, "
                      "payload ON "
                    + table + " WHEN NEW.type = 'sale.recorded' OR OLD.type = 'sale.recorded' BEGIN "
                    + forgetOld + " " + readNew + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS " + name + "_out AFTER DELETE ON " + table
                    + " WHEN OLD.type = 'sale.recorded' BEGIN " + forgetOld + " END");
}

} // namespace

void migrateSaleSummaries(SQLite::Database &connection)
{
    ScopedSavepoint savepoint(connection, "sale_summaries");
    const bool wasThere =
        connection
            .execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'sale_summaries'")
            .getInt()
        > 0;
    // Kept in the order the dashboard reads it, so a hundred days of sales are one pass over
    // adjacent pages; the unique index finds a sale's row when its table changes.
    connection.exec("CREATE TABLE IF NOT EXISTS sale_summaries (id TEXT NOT NULL, source TEXT NOT NULL, "
                    "occurred_at TEXT NOT NULL, sort_time TEXT NOT NULL, total INTEGER NOT NULL, "
                    "cost INTEGER NOT NULL, cashier_name TEXT, cashier_id TEXT, "
                    "PRIMARY KEY (sort_time, id, source)) WITHOUT ROWID");
    connection.exec(
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_sale_summaries_sale ON sale_summaries (id, source)");
    // A table from before the cashier's id was kept gains the column, its rows the id, and the
    // triggers that write it.
    const bool withoutCashierId =
        wasThere
        && connection
                   .execAndGet(
                       "SELECT count(*) FROM pragma_table_info('sale_summaries') WHERE name = 'cashier_id'")
                   .getInt()
               == 0;
    if (withoutCashierId) {
        connection.exec("ALTER TABLE sale_summaries ADD COLUMN cashier_id TEXT");
    }
    for (const char *table : {"events", "si_history"}) {
        createTriggers(connection, table, withoutCashierId);
        if (!wasThere) {
            // The rows the triggers would have made for the sales already stored.
            connection.exec(summariesFrom(table, "true"));
        } else if (withoutCashierId) {
            connection.exec(std::string("UPDATE sale_summaries SET cashier_id = (SELECT ")
                            + textAt("s.payload", "cashierId") + " FROM " + table
                            + " AS s WHERE s.id = sale_summaries.id) WHERE source = '" + table + "'");
        }
    }
    savepoint.release();
}
