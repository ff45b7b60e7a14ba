#include "data/database/sale_summaries.h"

#include "data/database/scoped_savepoint.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

namespace {

// A number of the map `object` at `key`, or 0 when it is absent or not a number, as the
// dashboard reads payloads.
std::string numberAt(const std::string &object, const char *key)
{
    const std::string path = std::string("'$.") + key + "'";
    return "(CASE WHEN json_type(" + object + ", " + path + ") IN ('integer', 'real') THEN json_extract("
           + object + ", " + path + ") ELSE 0 END)";
}

// The row of the sale `id` from one table, when its payload is a map. A total that is not whole
// counts its whole part; each line's cost is rounded half away from zero before it is summed.
std::string summaryFrom(const char *table, const char *id)
{
    const std::string payload = "s.payload";
    return std::string(
               "INSERT OR IGNORE INTO sale_summaries (id, source, occurred_at, sort_time, total, cost, "
               "cashier_name) SELECT s.id, '")
           + table + "', s.occurred_at, rtrim(s.occurred_at, 'Z'), CASE json_type(" + payload
           + ", '$.total') WHEN 'integer' THEN json_extract(" + payload
           + ", '$.total') WHEN 'real' THEN CAST(json_extract(" + payload
           + ", '$.total') AS INTEGER) ELSE 0 END, CASE WHEN json_type(" + payload
           + ", '$.lines') = 'array' THEN (SELECT coalesce(CAST(sum(round(" + numberAt("l.value", "unitCost")
           + " * " + numberAt("l.value", "quantity") + ")) AS INTEGER), 0) FROM json_each(" + payload
           + ", '$.lines') AS l WHERE l.type = 'object') ELSE 0 END, CASE WHEN json_type(" + payload
           + ", '$.cashierName') = 'text' THEN json_extract(" + payload + ", '$.cashierName') END FROM "
           + table + " AS s WHERE s.id = " + id
           + " AND s.type = 'sale.recorded' AND json_valid(s.payload) AND json_type(s.payload) = 'object'";
}

// The sale's row made again from what the two tables now hold, its own event first.
std::string refreshOf(const char *id)
{
    return std::string("DELETE FROM sale_summaries WHERE id = ") + id + "; " + summaryFrom("events", id)
           + "; " + summaryFrom("si_history", id) + ";";
}

void createTriggers(SQLite::Database &connection)
{
    struct Trigger
    {
        const char *name;
        const char *when;
        const char *id;
    };
    const Trigger triggers[] = {
        {"sale_summaries_event_in", "AFTER INSERT ON events WHEN NEW.type = 'sale.recorded'", "NEW.id"},
        {"sale_summaries_event_changed",
         "AFTER UPDATE OF type, occurred_at, payload ON events "
         "WHEN NEW.type = 'sale.recorded' OR OLD.type = 'sale.recorded'",
         "NEW.id"},
        {"sale_summaries_event_out", "AFTER DELETE ON events WHEN OLD.type = 'sale.recorded'", "OLD.id"},
        {"sale_summaries_history_in", "AFTER INSERT ON si_history WHEN NEW.type = 'sale.recorded'", "NEW.id"},
        {"sale_summaries_history_changed",
         "AFTER UPDATE OF type, occurred_at, payload ON si_history "
         "WHEN NEW.type = 'sale.recorded' OR OLD.type = 'sale.recorded'",
         "NEW.id"},
        {"sale_summaries_history_out", "AFTER DELETE ON si_history WHEN OLD.type = 'sale.recorded'",
         "OLD.id"},
    };
    for (const Trigger &trigger : triggers) {
        connection.exec(std::string("CREATE TRIGGER IF NOT EXISTS ") + trigger.name + " " + trigger.when
                        + " BEGIN " + refreshOf(trigger.id) + " END");
    }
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
    connection.exec("CREATE TABLE IF NOT EXISTS sale_summaries (id TEXT PRIMARY KEY, source TEXT NOT NULL, "
                    "occurred_at TEXT NOT NULL, sort_time TEXT NOT NULL, total INTEGER NOT NULL, "
                    "cost INTEGER NOT NULL, cashier_name TEXT)");
    connection.exec("CREATE INDEX IF NOT EXISTS idx_sale_summaries_time ON sale_summaries (sort_time)");
    createTriggers(connection);
    if (!wasThere) {
        // Every stored sale, its own event first: the same rows the triggers would have made.
        for (const char *table : {"events", "si_history"}) {
            connection.exec(summaryFrom(table, "s.id"));
        }
    }
    savepoint.release();
}
