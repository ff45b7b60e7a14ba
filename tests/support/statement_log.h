#pragma once

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

// The text of every statement the connection runs while it lives, and the thread that ran it.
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

    // The threads that ran the statements naming `text`, in order.
    std::vector<std::thread::id> threadsRunning(const std::string &text) const
    {
        std::vector<std::thread::id> found;
        for (std::size_t index = 0; index < _statements.size(); ++index) {
            if (_statements[index].find(text) != std::string::npos) {
                found.push_back(_threads[index]);
            }
        }
        return found;
    }

    void clear()
    {
        _statements.clear();
        _threads.clear();
    }

private:
    static int collect(unsigned, void *context, void *statement, void *)
    {
        // Statements of one connection run one at a time, whichever thread runs them.
        auto *log = static_cast<StatementLog *>(context);
        log->_statements.emplace_back(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
        log->_threads.push_back(std::this_thread::get_id());
        return 0;
    }

    sqlite3 *_handle;
    std::vector<std::string> _statements;
    std::vector<std::thread::id> _threads;
};
