#pragma once

#include "data/database/statement_cache.h"

#include <optional>
#include <string>

class AppDatabase;

namespace SQLite {
class Database;
}

// A named savepoint that undoes its work unless released. Unlike a bare ROLLBACK TO, giving up
// also releases the savepoint, so an outermost one never leaves a transaction open behind it.
// It nests inside a caller's transaction or savepoint.
class ScopedSavepoint final
{
public:
    ScopedSavepoint(SQLite::Database &database, std::string name);
    // For savepoints taken at every recording: their statements are prepared once per connection
    // and `name` is one of the caller's constants.
    ScopedSavepoint(AppDatabase &database, const char *name);
    // The same with a store's own kept statements, on the connection they were prepared on.
    ScopedSavepoint(StatementCache &statements, const char *name);
    ~ScopedSavepoint();

    ScopedSavepoint(const ScopedSavepoint &) = delete;
    ScopedSavepoint &operator=(const ScopedSavepoint &) = delete;

    void release();
    void rollback();

private:
    void run(const std::string &sql);
    static void run(SQLite::Statement &statement);

    SQLite::Database &_database;
    StatementCache::Savepoint *_kept = nullptr;
    // Only for a savepoint whose statements are not kept.
    std::string _name;
    bool _open = true;
};

// The unit of a projection that every road already runs inside one of its own (the recording's,
// a follow-up's, a pulled event's, a replay's transaction): a savepoint is taken only when the
// connection holds no transaction, so the work is still one unit when called alone. Nested in the
// caller's unit a savepoint would add nothing but its statements and a copy of every page the work
// touches into the statement journal.
class SavepointUnlessInUnit final
{
public:
    SavepointUnlessInUnit(StatementCache &statements, const char *name);

    void release();

private:
    std::optional<ScopedSavepoint> _savepoint;
};
