#include "data/database/sale_cashier_hours.h"

#include "data/database/schema_objects.h"

#include <SQLiteCpp/Database.h>
#include <string>

namespace {

const char *const cashierHoursTriggers = "sale_cashier_hours_";

// A history sale whose time is of the stored form, to the millisecond or the microsecond, with a
// single 'Z' and a date and time that exist (the moment SQLite reads in it is written back the same;
// 30 February or 24:00 come back as another day):
// only then is the hour in its text the hour it happened, and the reader of the history's times
// takes it as that moment.
std::string countedInAnHour(const std::string &row)
{
    const std::string time = row + ".sort_time";
    const std::string digits3 = "[0-9][0-9][0-9]";
    const std::string form =
        "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]." + digits3;
    return "(" + row + ".source = 'si_history' AND (" + time + " GLOB '" + form + "' OR " + time + " GLOB '"
           + form + digits3 + "') AND " + row + ".occurred_at = " + time + " || 'Z' AND substr(" + time
           + ", 1, 4) <> '0000' AND strftime('%Y-%m-%dT%H:%M:%S', julianday(substr(" + time
           + ", 1, 19))) IS substr(" + time + ", 1, 19))";
}

// Adds `sales` to the hour and cashier of summary `row`, for every `row` that `from` (perhaps
// empty) and `where` pick.
std::string addedToItsHour(const std::string &row, const char *sales, const std::string &from,
                           const std::string &where)
{
    // The WHERE clause also tells SQLite that ON CONFLICT is the upsert's, not a join's.
    return "INSERT INTO sale_cashier_hours (hour, cashier_id, sales) SELECT substr(" + row
           + ".sort_time, 1, 13), coalesce(" + row + ".cashier_id, ''), " + sales + from + " WHERE " + where
           + " ON CONFLICT (hour, cashier_id) DO UPDATE SET sales = sales + excluded.sales;";
}

// A summary written again in place of one of the same sale (INSERT OR REPLACE) takes the old one off
// first: that removal fires no trigger of its own. Only a history sale is looked for: a sale of this
// register is summarised twice, once from its event.
void createCashierHourTriggers(SQLite::Database &connection)
{
    const std::string name = std::string("CREATE TRIGGER IF NOT EXISTS ") + cashierHoursTriggers;
    connection.exec(name + "in AFTER INSERT ON sale_summaries WHEN " + countedInAnHour("NEW") + " BEGIN "
                    + addedToItsHour("NEW", "1", "", "true") + " END");
    connection.exec(name + "out AFTER DELETE ON sale_summaries WHEN " + countedInAnHour("OLD") + " BEGIN "
                    + addedToItsHour("OLD", "-1", "", "true") + " END");
    connection.exec(name + "changed AFTER UPDATE ON sale_summaries BEGIN "
                    + addedToItsHour("OLD", "-1", "", countedInAnHour("OLD")) + " "
                    + addedToItsHour("NEW", "1", "", countedInAnHour("NEW")) + " END");
    const std::string replaced = "o.id = NEW.id AND o.source = NEW.source AND " + countedInAnHour("o");
    connection.exec(name
                    + "replaced BEFORE INSERT ON sale_summaries WHEN NEW.source = 'si_history' AND EXISTS"
                      " (SELECT 1 FROM sale_summaries AS o WHERE "
                    + replaced + ") BEGIN " + addedToItsHour("o", "-1", " FROM sale_summaries AS o", replaced)
                    + " END");
}

void fillCashierHours(SQLite::Database &connection)
{
    connection.exec("INSERT INTO sale_cashier_hours (hour, cashier_id, sales) SELECT substr(s.sort_time, 1, "
                    "13), coalesce(s.cashier_id, ''), count(*) FROM sale_summaries AS s WHERE "
                    + countedInAnHour("s") + " GROUP BY 1, 2");
}

} // namespace

void migrateSaleCashierHours(SQLite::Database &connection)
{
    // Triggers go with their table: a sale summary made anew left this one behind.
    migrateTriggerKeptSummary(connection,
                              {.table = "sale_cashier_hours",
                               .create = "CREATE TABLE IF NOT EXISTS sale_cashier_hours (hour TEXT NOT NULL, "
                                         "cashier_id TEXT NOT NULL, sales INTEGER NOT NULL, PRIMARY KEY "
                                         "(hour, cashier_id)) WITHOUT ROWID",
                               .insertTrigger = std::string(cashierHoursTriggers) + "in",
                               .createTriggers = createCashierHourTriggers,
                               .fill = fillCashierHours});
}
