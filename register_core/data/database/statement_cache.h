#pragma once

#include <memory>
#include <string>
#include <unordered_map>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// Statements prepared once and kept, for what runs at every sale: preparing costs more than
// running such a short statement. It lives no longer than the connection, which cannot close
// while any of them is alive.
class StatementCache final
{
public:
    // The three statements of one named savepoint, prepared together the first time it is taken.
    struct Savepoint;

    explicit StatementCache(SQLite::Database &connection);
    ~StatementCache();

    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // Handed out reset and unbound. The caller resets it again when done (`ResetOnExit`), so that
    // no statement keeps a read open between uses. `sql` is one of the caller's constants: it is
    // found again by its address, without hashing its text at every sale; the text is still
    // compared, so a buffer reused for another statement gets its own.
    SQLite::Statement &prepared(const char *sql);
    // For a text put together at run time: found by its whole text.
    SQLite::Statement &prepared(const std::string &sql);
    // `name` is one of the caller's constants, found again by its address like `prepared`.
    Savepoint &savepoint(const char *name);
    SQLite::Database &connection() const { return _connection; }

private:
    SQLite::Database &_connection;
    std::unordered_map<const char *, std::unique_ptr<SQLite::Statement>> _byAddress;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> _byText;
    std::unordered_map<const char *, std::unique_ptr<Savepoint>> _savepoints;
};

struct StatementCache::Savepoint
{
    std::string name;
    std::unique_ptr<SQLite::Statement> begin;
    std::unique_ptr<SQLite::Statement> release;
    std::unique_ptr<SQLite::Statement> rollback;
};

// Leaves a kept statement ready for its next use whatever happened to this one.
class ResetOnExit final
{
public:
    explicit ResetOnExit(SQLite::Statement &statement)
        : _statement(statement)
    {
    }
    ~ResetOnExit();

    ResetOnExit(const ResetOnExit &) = delete;
    ResetOnExit &operator=(const ResetOnExit &) = delete;

private:
    SQLite::Statement &_statement;
};
