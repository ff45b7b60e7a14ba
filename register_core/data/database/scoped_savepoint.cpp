#include "scoped_savepoint.h"

#include <SQLiteCpp/Database.h>

ScopedSavepoint::ScopedSavepoint(SQLite::Database &database, std::string name)
    : _database(database)
    , _name(std::move(name))
{
    _database.exec("SAVEPOINT " + _name);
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
        _database.exec("RELEASE SAVEPOINT " + _name);
        _open = false;
    }
}

void ScopedSavepoint::rollback()
{
    if (_open) {
        _open = false;
        _database.exec("ROLLBACK TO SAVEPOINT " + _name);
        _database.exec("RELEASE SAVEPOINT " + _name);
    }
}
