#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

// Whether the file holds a trigger of that name: triggers go with their table, so a table made
// anew leaves the summaries kept by its triggers behind.
inline bool schemaTriggerExists(SQLite::Database &connection, const std::string &name)
{
    SQLite::Statement query(connection, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?");
    query.bind(1, name);
    return query.executeStep();
}
