#include "statement_cache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

StatementCache::StatementCache(SQLite::Database &connection)
    : _connection(connection)
{
}

StatementCache::~StatementCache() = default;

SQLite::Statement &StatementCache::prepared(const std::string &sql)
{
    std::unique_ptr<SQLite::Statement> &statement = _statements[sql];
    if (!statement) {
        statement = std::make_unique<SQLite::Statement>(_connection, sql);
    } else {
        statement->tryReset();
        statement->clearBindings();
    }
    return *statement;
}

ResetOnExit::~ResetOnExit()
{
    _statement.tryReset();
    _statement.clearBindings();
}
