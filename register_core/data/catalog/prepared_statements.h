#pragma once

#include <memory>
#include <string>
#include <unordered_map>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// Statements prepared on their first use and kept for the connection's life: applying a pulled page
// runs the same few statements for every product, and preparing them anew each time cost more than
// running them. Each is handed back reset, with its bindings cleared.
class PreparedStatements final
{
public:
    explicit PreparedStatements(SQLite::Database &connection);
    ~PreparedStatements();

    SQLite::Database &connection() const { return _connection; }
    SQLite::Statement &statement(const char *sql);

private:
    SQLite::Database &_connection;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> _prepared;
};
