/*
 * Runs a savepoint over a scope, either from SQL text built with the name or through statements
 * kept in a StatementCache. The constructor opens it, and the first release or rollback that goes
 * through settles it. The destructor rolls back whatever is still open.
 */
#include "scoped_savepoint.h"

#include "data/database/app_database.h"
#include "data/database/statement_cache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

ScopedSavepoint::ScopedSavepoint(SQLite::Database &database, std::string name)
    : _database(database)
    , _name(std::move(name))
{
    run("SAVEPOINT " + _name);
}

ScopedSavepoint::ScopedSavepoint(AppDatabase &database, const char *name)
    : ScopedSavepoint(database.statements(), name)
{
}

ScopedSavepoint::ScopedSavepoint(StatementCache &statements, const char *name)
    : _database(statements.connection())
    , _kept(&statements.savepoint(name))
{
    run(*_kept->begin);
}

ScopedSavepoint::~ScopedSavepoint()
{
    if (_open) {
        try {
            rollback();
        } catch (...) {
            // A destructor must not throw; the connection reports the failure on its next use.
        }
    }
}

void ScopedSavepoint::release()
{
    if (_open) {
        if (_kept) {
            run(*_kept->release);
        } else {
            run("RELEASE SAVEPOINT " + _name);
        }
        // Cleared only once RELEASE has succeeded: if it throws, the destructor still rolls back.
        _open = false;
    }
}

void ScopedSavepoint::rollback()
{
    if (_open) {
        // Cleared first, so a rollback that throws is not tried again by the destructor.
        _open = false;
        if (_kept) {
            run(*_kept->rollback);
            run(*_kept->release);
        } else {
            run("ROLLBACK TO SAVEPOINT " + _name);
            run("RELEASE SAVEPOINT " + _name);
        }
    }
}

void ScopedSavepoint::run(const std::string &sql)
{
    _database.exec(sql);
}

void ScopedSavepoint::run(SQLite::Statement &statement)
{
    try {
        statement.exec();
    } catch (...) {
        // Resetting with tryReset throws nothing itself, so the caller gets the original error.
        statement.tryReset();
        throw;
    }
    statement.tryReset();
}

SavepointUnlessInUnit::SavepointUnlessInUnit(StatementCache &statements, const char *name)
{
    // Non-zero means autocommit, so no transaction is open; otherwise _savepoint stays empty and
    // release does nothing.
    if (sqlite3_get_autocommit(statements.connection().getHandle()) != 0) {
        _savepoint.emplace(statements, name);
    }
}

void SavepointUnlessInUnit::release()
{
    if (_savepoint) {
        _savepoint->release();
    }
}
