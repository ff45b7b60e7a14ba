#include "data/panorama/panorama_quarter_sums.h"

#include "data/database/scoped_savepoint.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

constexpr char millisecondsGlob[] =
    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-5][0-9]:[0-5][0-9].[0-9][0-9][0-9]Z'";
constexpr char microsecondsGlob[] =
    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-5][0-9]:[0-5][0-9]."
    "[0-9][0-9][0-9][0-9][0-9][0-9]Z'";

// The quarter hour of the summary row `row` ("NEW" or "OLD"): its key and the bounds of its
// sorting times.
std::string quarterKeyOf(const std::string &row)
{
    return "substr(" + row + ".sort_time, 1, 14) || (CAST(substr(" + row
           + ".sort_time, 15, 2) AS INTEGER) / 15)";
}

std::string quarterBoundOf(const std::string &row, int add)
{
    return "substr(" + row + ".sort_time, 1, 14) || printf('%02d', CAST(substr(" + row
           + ".sort_time, 15, 2) AS INTEGER) / 15 * 15 + " + std::to_string(add) + ")";
}

// A sale's row in the history is passed over where its own event's row is beside it.
constexpr char countedOnce[] =
    "NOT (s.source = 'si_history' AND EXISTS (SELECT 1 FROM sale_summaries AS t WHERE t.sort_time = "
    "s.sort_time AND t.id = s.id AND t.source = 'events'))";

constexpr char sums[] =
    "s.cashier_name IS NOT NULL, coalesce(s.cashier_name, ''), sum(s.total), sum(s.cost), count(*), "
    "min(s.sort_time || ' ' || s.id), max(s.sort_time)";

constexpr char insertSums[] = "INSERT INTO panorama_quarter_sums (quarter, named, cashier, total, cost, "
                              "tickets, first_key, last) ";

// The quarter hour of `row` summed again; nothing when its time is not in the written form.
std::string sumAgain(const std::string &row)
{
    const std::string written = panoramaWrittenTime(row + ".occurred_at");
    return "DELETE FROM panorama_quarter_sums WHERE quarter = " + quarterKeyOf(row) + " AND " + written + "; "
           + insertSums + "SELECT " + quarterKeyOf(row) + ", " + sums + " FROM sale_summaries AS s WHERE "
           + written + " AND s.sort_time >= " + quarterBoundOf(row, 0) + " AND s.sort_time < "
           + quarterBoundOf(row, 15) + " AND " + panoramaWrittenTime("s.occurred_at") + " AND " + countedOnce
           + " GROUP BY 2, 3;";
}

// A sale's row whose twin in the other table is already there.
std::string withTwin(const std::string &row)
{
    return "EXISTS (SELECT 1 FROM sale_summaries AS t WHERE t.sort_time = " + row
           + ".sort_time AND t.id = " + row + ".id AND t.source <> " + row + ".source)";
}

// A new sale counted on its own adds to its cashier's sum of the quarter hour.
std::string addNew()
{
    return std::string(insertSums) + "VALUES (" + quarterKeyOf("NEW")
           + ", NEW.cashier_name IS NOT NULL, coalesce(NEW.cashier_name, ''), NEW.total, NEW.cost, 1, "
             "NEW.sort_time || ' ' || NEW.id, NEW.sort_time) ON CONFLICT (quarter, named, cashier) DO UPDATE "
             "SET "
             "total = total + excluded.total, cost = cost + excluded.cost, tickets = tickets + 1, first_key "
             "= "
             "min(first_key, excluded.first_key), last = max(last, excluded.last);";
}

constexpr const char *triggers[] = {"panorama_quarter_sums_in", "panorama_quarter_sums_in_after_copy",
                                    "panorama_quarter_sums_changed", "panorama_quarter_sums_out"};

// Sums kept before the times with microseconds were taken: their triggers name one form only.
bool keptByAnOlderForm(SQLite::Database &connection)
{
    SQLite::Statement trigger(connection,
                              "SELECT sql FROM sqlite_schema WHERE type = 'trigger' AND name = ?");
    trigger.bind(1, triggers[0]);
    return !trigger.executeStep()
           || trigger.getColumn(0).getString().find(microsecondsGlob) == std::string::npos;
}

} // namespace

std::string panoramaWrittenTime(const std::string &column)
{
    return "(" + column + " GLOB " + millisecondsGlob + " OR " + column + " GLOB " + microsecondsGlob + ")";
}

void migratePanoramaQuarterSums(SQLite::Database &connection)
{
    if (connection.tableExists("panorama_quarter_sums") && !keptByAnOlderForm(connection)) {
        return;
    }
    ScopedSavepoint savepoint(connection, "panorama_quarter_sums");
    for (const char *trigger : triggers) {
        connection.exec(std::string("DROP TRIGGER IF EXISTS ") + trigger);
    }
    connection.exec("DROP INDEX IF EXISTS panorama_other_time_forms");
    connection.exec("DROP TABLE IF EXISTS panorama_quarter_sums");
    connection.exec("CREATE TABLE panorama_quarter_sums (quarter TEXT NOT NULL, named INTEGER NOT NULL, "
                    "cashier TEXT NOT NULL, total INTEGER NOT NULL, cost INTEGER NOT NULL, tickets INTEGER "
                    "NOT NULL, first_key TEXT NOT NULL, last TEXT NOT NULL, PRIMARY KEY (quarter, named, "
                    "cashier)) WITHOUT ROWID");
    // The few sales with a time in another form are found without a pass over the summary.
    connection.exec("CREATE INDEX panorama_other_time_forms ON sale_summaries (sort_time) WHERE NOT "
                    + panoramaWrittenTime("occurred_at"));
    // A sale's own event, recorded first, adds to its sum, and its copy in the history changes nothing;
    // an own event that comes after its copy takes the copy's place in the sums.
    const std::string written = panoramaWrittenTime("NEW.occurred_at");
    connection.exec("CREATE TRIGGER panorama_quarter_sums_in AFTER INSERT ON sale_summaries WHEN " + written
                    + " AND NOT " + withTwin("NEW") + " BEGIN " + addNew() + " END");
    connection.exec("CREATE TRIGGER panorama_quarter_sums_in_after_copy AFTER INSERT ON sale_summaries WHEN "
                    + written + " AND NEW.source = 'events' AND " + withTwin("NEW") + " BEGIN "
                    + sumAgain("NEW") + " END");
    connection.exec("CREATE TRIGGER panorama_quarter_sums_changed AFTER UPDATE OF occurred_at, sort_time, "
                    "total, cost, cashier_name, id, source ON sale_summaries BEGIN "
                    + sumAgain("OLD") + " " + sumAgain("NEW") + " END");
    connection.exec("CREATE TRIGGER panorama_quarter_sums_out AFTER DELETE ON sale_summaries BEGIN "
                    + sumAgain("OLD") + " END");
    connection.exec(std::string(insertSums)
                    + "SELECT substr(s.sort_time, 1, 14) || (CAST(substr(s.sort_time, "
                      "15, 2) AS INTEGER) / 15) AS quarter, "
                    + sums + " FROM sale_summaries AS s WHERE " + panoramaWrittenTime("s.occurred_at")
                    + " AND " + countedOnce + " GROUP BY quarter, 2, 3");
    savepoint.release();
}
