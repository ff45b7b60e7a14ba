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

// A sale recorded here is summarised after its commit, not by a trigger inside it: the dashboard
// and the reports it feeds are no part of the sale. Files written before had the trigger.
void createInsertTrigger(SQLite::Database &connection, const char *table, const std::string &name,
                         const std::string &create)
{
    if (std::string(table) == "events") {
        connection.exec("DROP TRIGGER IF EXISTS " + name + "_in");
    } else {
        connection.exec(create);
    }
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
    createInsertTrigger(connection, table, name,
                        "CREATE TRIGGER IF NOT EXISTS " + name + "_in AFTER INSERT ON " + table
                            + " WHEN NEW.type = 'sale.recorded' BEGIN " + readNew + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS " + name
                    + "_changed AFTER UPDATE OF id, type, occurred_at, "
                      "payload ON "
                    + table + " WHEN NEW.type = 'sale.recorded' OR OLD.type = 'sale.recorded' BEGIN "
                    + forgetOld + " " + readNew + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS " + name + "_out AFTER DELETE ON " + table
                    + " WHEN OLD.type = 'sale.recorded' BEGIN " + forgetOld + " END");
}

// A whole number of the map `object` at `key`, its whole part when it has a fraction, or NULL when
// it is absent or not a number.
std::string wholeAt(const std::string &object, const char *key)
{
    const std::string path = std::string("'$.") + key + "'";
    return "(CASE json_type(" + object + ", " + path + ") WHEN 'integer' THEN json_extract(" + object + ", "
           + path + ") WHEN 'real' THEN CAST(json_extract(" + object + ", " + path + ") AS INTEGER) END)";
}

// The maps of the list at `key` of the sales of `table` picked by `where`, one row each, whose
// columns are `columns` over `m.value` (the map) and `m.key` (its place in the list). A payload
// that cannot be read has no list.
std::string partsFrom(const char *table, const std::string &where, const char *into, const char *key,
                      const std::string &columns)
{
    return std::string("INSERT OR REPLACE INTO ") + into + " SELECT rtrim(s.occurred_at, 'Z'), s.id, '"
           + table + "', m.key, " + columns + " FROM " + table
           + " AS s, json_each(CASE WHEN json_valid(s.payload) THEN CASE WHEN json_type(s.payload, '$." + key
           + "') = 'array' THEN s.payload END END, '$." + key + "') AS m WHERE " + where
           + " AND s.type = 'sale.recorded' AND m.type = 'object'";
}

// A line's product, description, quantity and takings (price times quantity rounded half away
// from zero, less the whole discount), and a payment's method, amount and foreign currency, as the
// dashboard reads them from the payload.
std::string linePartsFrom(const char *table, const std::string &where)
{
    const std::string line = "m.value";
    return partsFrom(table, where, "sale_line_summaries", "lines",
                     textAt(line, "productId") + ", " + textAt(line, "description") + ", "
                         + numberAt(line, "quantity") + ", CAST(round(" + numberAt(line, "unitPrice") + " * "
                         + numberAt(line, "quantity") + ") AS INTEGER) - coalesce("
                         + wholeAt(line, "discount") + ", 0)");
}

std::string paymentPartsFrom(const char *table, const std::string &where)
{
    const std::string payment = "m.value";
    return partsFrom(table, where, "sale_payment_summaries", "payments",
                     textAt(payment, "method") + ", coalesce(" + wholeAt(payment, "amount") + ", 0), "
                         + textAt(payment, "currency") + ", " + wholeAt(payment, "amountInCurrency"));
}

// The parts are found by their sale's time, the first column of their key, so no index of their
// own is kept up at each sale.
void createPartTriggers(SQLite::Database &connection, const char *table)
{
    const std::string name = std::string("sale_parts_") + table;
    std::string forgetOld;
    for (const char *parts : {"sale_line_summaries", "sale_payment_summaries"}) {
        forgetOld += std::string("DELETE FROM ") + parts
                     + " WHERE sort_time = rtrim(OLD.occurred_at, 'Z') AND id = OLD.id AND source = '" + table
                     + "';";
    }
    const std::string readNew =
        linePartsFrom(table, "s.id = NEW.id") + "; " + paymentPartsFrom(table, "s.id = NEW.id") + ";";
    createInsertTrigger(connection, table, name,
                        "CREATE TRIGGER IF NOT EXISTS " + name + "_in AFTER INSERT ON " + table
                            + " WHEN NEW.type = 'sale.recorded' BEGIN " + readNew + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS " + name
                    + "_changed AFTER UPDATE OF id, type, occurred_at, " + "payload ON " + table
                    + " WHEN NEW.type = 'sale.recorded' OR OLD.type = 'sale.recorded' BEGIN " + forgetOld
                    + " " + readNew + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS " + name + "_out AFTER DELETE ON " + table
                    + " WHEN OLD.type = 'sale.recorded' BEGIN " + forgetOld + " END");
}

} // namespace

std::vector<std::string> eventSummariesPastMark()
{
    const std::string past =
        "s.rowid > ?1 AND s.rowid <= ?2 AND NOT EXISTS (SELECT 1 FROM sale_summaries AS t WHERE t.id = s.id"
        " AND t.source = 'events')";
    return {linePartsFrom("events", past), paymentPartsFrom("events", past), summariesFrom("events", past)};
}

std::vector<std::string> historySummariesPastRow()
{
    const std::string past = "s.rowid > ?1";
    return {summariesFrom("si_history", past) + " ORDER BY s.rowid",
            linePartsFrom("si_history", past) + " ORDER BY s.rowid, m.key",
            paymentPartsFrom("si_history", past) + " ORDER BY s.rowid, m.key"};
}

void migrateSaleSummaries(SQLite::Database &connection)
{
    ScopedSavepoint savepoint(connection, "sale_summaries");
    const bool wasThere = connection.tableExists("sale_summaries");
    const bool partsWereThere = connection.tableExists("sale_line_summaries");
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
    // Each sale's lines and payments beside its row, in the same order.
    connection.exec(
        "CREATE TABLE IF NOT EXISTS sale_line_summaries (sort_time TEXT NOT NULL, id TEXT NOT NULL, "
        "source TEXT NOT NULL, line INTEGER NOT NULL, product_id TEXT, description TEXT, "
        "quantity REAL NOT NULL, amount INTEGER NOT NULL, PRIMARY KEY (sort_time, id, source, line)) "
        "WITHOUT ROWID");
    connection.exec(
        "CREATE TABLE IF NOT EXISTS sale_payment_summaries (sort_time TEXT NOT NULL, id TEXT NOT "
        "NULL, source TEXT NOT NULL, payment INTEGER NOT NULL, method TEXT, amount INTEGER NOT NULL, "
        "currency TEXT, amount_in_currency INTEGER, PRIMARY KEY (sort_time, id, source, payment)) "
        "WITHOUT ROWID");
    for (const char *table : {"events", "si_history"}) {
        createTriggers(connection, table, withoutCashierId);
        createPartTriggers(connection, table);
        // The rows the triggers would have made for the sales already stored.
        if (!wasThere) {
            connection.exec(summariesFrom(table, "true"));
        } else if (withoutCashierId) {
            connection.exec(std::string("UPDATE sale_summaries SET cashier_id = (SELECT ")
                            + textAt("s.payload", "cashierId") + " FROM " + table
                            + " AS s WHERE s.id = sale_summaries.id) WHERE source = '" + table + "'");
        }
        if (!partsWereThere) {
            connection.exec(linePartsFrom(table, "true"));
            connection.exec(paymentPartsFrom(table, "true"));
        }
    }
    savepoint.release();
}
