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
    explicit StatementCache(SQLite::Database &connection);
    ~StatementCache();

    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // Handed out reset and unbound. The caller resets it again when done (`ResetOnExit`), so that
    // no statement keeps a read open between uses. `sql` is one of the caller's constants.
    SQLite::Statement &prepared(const std::string &sql);
    SQLite::Database &connection() const { return _connection; }

private:
    SQLite::Database &_connection;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> _statements;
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
