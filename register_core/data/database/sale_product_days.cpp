/*
 * Builds the SQL that keeps a table of quantities per day and product in step with
 * sale_line_summaries. The triggers share three pieces: countedLine picks the lines that count,
 * lineValues turns one line into signed amounts, and addedToTheDay merges these into the row of
 * that day and product. fill sums the lines already stored in one statement, under the same
 * condition and hour test, so a filled table and one kept by triggers agree.
 */
#include "data/database/sale_product_days.h"

#include "data/database/schema_objects.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <array>
#include <cstdio>
#include <string>

namespace {

constexpr int hoursPerDay = 24;

// The position is the hour: lineValues, fill and saleProductHourColumn all rely on this order.
const std::array<const char *, hoursPerDay> hourColumns{
    "h0",  "h1",  "h2",  "h3",  "h4",  "h5",  "h6",  "h7",  "h8",  "h9",  "h10", "h11",
    "h12", "h13", "h14", "h15", "h16", "h17", "h18", "h19", "h20", "h21", "h22", "h23"};

// A history line with a product and a time of the register's stored form.
std::string countedLine(const char *row)
{
    // The pattern fixes where the date and hour stand, so characters 1 to 10 and 12 to 13 can be
    // cut out by position.
    return std::string(row) + ".source = 'si_history' AND " + row + ".product_id IS NOT NULL AND " + row
           + ".sort_time GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:*'";
}

std::string hourText(int hour)
{
    // Room for two digits and the terminator. The leading zero matters: hour 7 must read '07' to
    // equal the two characters cut from sort_time.
    char text[4];
    std::snprintf(text, sizeof text, "%02d", hour);
    return text;
}

// The columns a line adds to, and what `sign` times line `row` adds to each: its quantity to the
// day's units and to its hour's column, nothing to the others.
std::string productDayColumns()
{
    std::string columns = "day, product_id, units";
    for (const char *column : hourColumns) {
        columns += std::string(", ") + column;
    }
    return columns;
}

// Gives the values in the order of productDayColumns. A line of 3 at 2024-05-06T14:20 yields
// '2024-05-06', its product, 3 for units, 3 for h14 and 0 for the other hours; with sign "-" both
// figures are -3.
std::string lineValues(const char *row, const char *sign)
{
    const std::string quantity = std::string(sign) + row + ".quantity";
    std::string values =
        std::string("substr(") + row + ".sort_time, 1, 10), " + row + ".product_id, " + quantity;
    for (int hour = 0; hour < hoursPerDay; ++hour) {
        values += std::string(", iif(substr(") + row + ".sort_time, 12, 2) = '" + hourText(hour) + "', "
                  + quantity + ", 0)";
    }
    return values;
}

// Adding also serves removal, since the incoming values are then negative: units 5 met by -3
// become 2. A row that falls to zero stays.
std::string addedToTheDay()
{
    std::string update = " ON CONFLICT (day, product_id) DO UPDATE SET units = units + excluded.units";
    for (const char *column : hourColumns) {
        update += std::string(", ") + column + " = " + column + " + excluded." + column;
    }
    return update + ";";
}

// Triggers are created only if their name is free, so with another prefix a database that has the
// old ones would count each line twice.
const char *const triggerPrefix = "sale_product_days_";

// A line written again in place of an equal key (INSERT OR REPLACE) takes the old line's quantity
// off first: that removal fires no trigger of its own.
void createTriggers(SQLite::Database &connection)
{
    const std::string insert = "INSERT INTO sale_product_days (" + productDayColumns() + ") ";
    // With countedLine aside, these four columns are the whole primary key of the line summaries,
    // so at most one old row is taken off. BEFORE INSERT can still read it.
    const std::string sameKey = "o.sort_time = NEW.sort_time AND o.id = NEW.id AND o.source = NEW.source"
                                " AND o.line = NEW.line AND "
                                + countedLine("o");
    connection.exec("CREATE TRIGGER IF NOT EXISTS " + std::string(triggerPrefix)
                    + "in AFTER INSERT ON sale_line_summaries WHEN " + countedLine("NEW") + " BEGIN " + insert
                    + "VALUES (" + lineValues("NEW", "") + ")" + addedToTheDay() + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS " + std::string(triggerPrefix)
                    + "out AFTER DELETE ON sale_line_summaries WHEN " + countedLine("OLD") + " BEGIN "
                    + insert + "VALUES (" + lineValues("OLD", "-") + ")" + addedToTheDay() + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS " + std::string(triggerPrefix)
                    + "replaced BEFORE INSERT ON sale_line_summaries WHEN EXISTS (SELECT 1 FROM"
                      " sale_line_summaries AS o WHERE "
                    + sameKey + ") BEGIN " + insert + "SELECT " + lineValues("o", "-")
                    + " FROM sale_line_summaries AS o WHERE " + sameKey + addedToTheDay() + " END");
}

// A plain insert without an upsert: the grouping gives one row per day and product, but a row
// already in the table would make it fail on the key.
void fill(SQLite::Database &connection)
{
    std::string columns = ", units";
    std::string sums = ", total(l.quantity)";
    for (int hour = 0; hour < hoursPerDay; ++hour) {
        columns += std::string(", ") + hourColumns[static_cast<std::size_t>(hour)];
        sums += ", total(iif(substr(l.sort_time, 12, 2) = '" + hourText(hour) + "', l.quantity, 0))";
    }
    connection.exec("INSERT INTO sale_product_days (day, product_id" + columns
                    + ") SELECT substr(l.sort_time, 1, 10), l.product_id" + sums
                    + " FROM sale_line_summaries AS l WHERE " + countedLine("l") + " GROUP BY 1, 2");
}

} // namespace

// The hour is not checked, so the caller must keep it in range. The text is a literal and can be
// kept.
const char *saleProductHourColumn(int hour)
{
    return hourColumns[static_cast<std::size_t>(hour)];
}

void migrateSaleProductDays(SQLite::Database &connection)
{
    // The trailing comma is wanted, as the PRIMARY KEY clause follows.
    std::string columns = "units REAL NOT NULL DEFAULT 0, ";
    for (const char *column : hourColumns) {
        columns += std::string(column) + " REAL NOT NULL DEFAULT 0, ";
    }
    // Triggers go with their table: a line summary made anew left this one behind.
    migrateTriggerKeptSummary(connection,
                              {.table = "sale_product_days",
                               .create = "CREATE TABLE IF NOT EXISTS sale_product_days (day TEXT NOT NULL, "
                                         "product_id TEXT NOT NULL, "
                                         + columns + "PRIMARY KEY (day, product_id)) WITHOUT ROWID",
                               .insertTrigger = std::string(triggerPrefix) + "in",
                               .createTriggers = createTriggers,
                               .fill = fill});
}
