#pragma once

#include <string>

namespace SQLite {
class Database;
}

// Sets a connection setting (a PRAGMA with a value) for the length of a scope and puts the
// connection's own value back afterwards. Restoring is best effort: a setting that stays changed
// costs speed or memory, never data.
class ScopedPragma final
{
public:
    ScopedPragma(SQLite::Database &connection, std::string name, const std::string &value);
    ~ScopedPragma();

    ScopedPragma(const ScopedPragma &) = delete;
    ScopedPragma &operator=(const ScopedPragma &) = delete;

private:
    SQLite::Database &_connection;
    std::string _name;
    std::string _previous;
};
