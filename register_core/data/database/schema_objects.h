#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <functional>
#include <string>

// Whether the file holds a trigger of that name: triggers go with their table, so a table made
// anew leaves the summaries kept by its triggers behind.
inline bool schemaTriggerExists(SQLite::Database &connection, const std::string &name)
{
    SQLite::Statement query(connection, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?");
    query.bind(1, name);
    return query.executeStep();
}

// A summary table kept by triggers on the tables it sums.
struct TriggerKeptSummary
{
    // Also names the savepoint the upgrade runs in.
    std::string table;
    // Its "CREATE TABLE IF NOT EXISTS" statement.
    std::string create;
    // The trigger whose presence says the summary's triggers are still there.
    std::string insertTrigger;
    std::function<void(SQLite::Database &)> createTriggers;
    // Fills the emptied table from what is already stored.
    std::function<void(SQLite::Database &)> fill;
};

// Makes the table and its triggers where missing, in one savepoint. A table that is new, or whose
// triggers went with a summed table made anew (the rows kept meanwhile may be stale), is emptied and
// filled from what is stored. Safe to repeat.
void migrateTriggerKeptSummary(SQLite::Database &connection, const TriggerKeptSummary &summary);
