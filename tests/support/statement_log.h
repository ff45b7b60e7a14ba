#pragma once

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <string>
#include <vector>

// The text of every statement the connection runs while it lives.
class StatementLog final
{
public:
    explicit StatementLog(SQLite::Database &connection)
        : _handle(connection.getHandle())
    {
        sqlite3_trace_v2(_handle, SQLITE_TRACE_STMT, &StatementLog::collect, this);
    }
    ~StatementLog() { sqlite3_trace_v2(_handle, 0, nullptr, nullptr); }
    StatementLog(const StatementLog &) = delete;
    StatementLog &operator=(const StatementLog &) = delete;

    // The last statement that names `table`, or an empty text.
    std::string last(const std::string &table) const
    {
        for (auto statement = _statements.rbegin(); statement != _statements.rend(); ++statement) {
            if (statement->find(table) != std::string::npos) {
                return *statement;
            }
        }
        return {};
    }

    // Every statement run so far that names `table`, in order.
    std::vector<std::string> naming(const std::string &table) const
    {
        std::vector<std::string> found;
        for (const std::string &statement : _statements) {
            if (statement.find(table) != std::string::npos) {
                found.push_back(statement);
            }
        }
        return found;
    }

    void clear() { _statements.clear(); }

private:
    static int collect(unsigned, void *context, void *statement, void *)
    {
        static_cast<StatementLog *>(context)->_statements.emplace_back(
            sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
        return 0;
    }

    sqlite3 *_handle;
    std::vector<std::string> _statements;
};
