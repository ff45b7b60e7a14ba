#include "prepared_statements.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

PreparedStatements::PreparedStatements(SQLite::Database &connection)
    : _connection(connection)
{
}

PreparedStatements::~PreparedStatements() = default;

SQLite::Statement &PreparedStatements::statement(const char *sql)
{
    std::unique_ptr<SQLite::Statement> &prepared = _prepared[sql];
    if (!prepared) {
        prepared = std::make_unique<SQLite::Statement>(_connection, sql);
    } else {
        // A statement whose last run failed returns that failure again here: it was thrown then, and
        // the reset still readies the statement for this run.
        prepared->tryReset();
        prepared->clearBindings();
    }
    return *prepared;
}
