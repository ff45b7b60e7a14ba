#include "scoped_savepoint.h"

#include "data/database/app_database.h"
#include "data/database/statement_cache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

ScopedSavepoint::ScopedSavepoint(SQLite::Database &database, std::string name)
    : _database(database)
    , _name(std::move(name))
{
    run("SAVEPOINT " + _name);
}

ScopedSavepoint::ScopedSavepoint(AppDatabase &database, std::string name)
    : ScopedSavepoint(database.statements(), std::move(name))
{
}

ScopedSavepoint::ScopedSavepoint(StatementCache &statements, std::string name)
    : _database(statements.connection())
    , _kept(&statements)
    , _name(std::move(name))
{
    run("SAVEPOINT " + _name);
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
        run("RELEASE SAVEPOINT " + _name);
        _open = false;
    }
}

void ScopedSavepoint::rollback()
{
    if (_open) {
        _open = false;
        run("ROLLBACK TO SAVEPOINT " + _name);
        run("RELEASE SAVEPOINT " + _name);
    }
}

void ScopedSavepoint::run(const std::string &sql)
{
    if (!_kept) {
        _database.exec(sql);
        return;
    }
    SQLite::Statement &statement = _kept->prepared(sql);
    try {
        statement.exec();
    } catch (...) {
        statement.tryReset();
        throw;
    }
    statement.tryReset();
}
