/*
 * Prepares SQL statements on first request and hands the same objects out again, keyed by address
 * for constants and by full text for built strings. A statement reused by either lookup is reset
 * and unbound first, and ResetOnExit does the same when the caller's scope ends.
 */
#include "statement_cache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

SQLite::Statement &readyForUse(SQLite::Statement &statement)
{
    statement.tryReset();
    statement.clearBindings();
    return statement;
}

} // namespace

StatementCache::StatementCache(SQLite::Database &connection)
    : _connection(connection)
{
}

StatementCache::~StatementCache() = default;

SQLite::Statement &StatementCache::prepared(const char *sql)
{
    std::unique_ptr<SQLite::Statement> &statement = _byAddress[sql];
    // The address may hold other text by now; the old statement is then replaced, which ends
    // references to it handed out earlier.
    if (statement && statement->getQuery() == sql) {
        return readyForUse(*statement);
    }
    statement = std::make_unique<SQLite::Statement>(_connection, sql);
    return *statement;
}

SQLite::Statement &StatementCache::prepared(const std::string &sql)
{
    std::unique_ptr<SQLite::Statement> &statement = _byText[sql];
    if (statement) {
        return readyForUse(*statement);
    }
    statement = std::make_unique<SQLite::Statement>(_connection, sql);
    return *statement;
}

StatementCache::Savepoint &StatementCache::savepoint(const char *name)
{
    std::unique_ptr<Savepoint> &kept = _savepoints[name];
    if (!kept || kept->name != name) {
        auto made = std::make_unique<Savepoint>();
        made->name = name;
        made->begin = std::make_unique<SQLite::Statement>(_connection, "SAVEPOINT " + made->name);
        made->release = std::make_unique<SQLite::Statement>(_connection, "RELEASE SAVEPOINT " + made->name);
        made->rollback =
            std::make_unique<SQLite::Statement>(_connection, "ROLLBACK TO SAVEPOINT " + made->name);
        // Stored only after all three are prepared, so a failure leaves no half-filled entry and
        // the next call tries again.
        kept = std::move(made);
    }
    return *kept;
}

ResetOnExit::~ResetOnExit()
{
    _statement.tryReset();
    _statement.clearBindings();
}
