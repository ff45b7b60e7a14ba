#include "data/database/connection_turn.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <chrono>
#include <sqlite3.h>
#include <thread>

Q_LOGGING_CATEGORY(connectionTurnLog, "lumaro.connection_turn")

namespace {

bool isBetweenUnits(sqlite3 *connection)
{
    if (sqlite3_get_autocommit(connection) == 0) {
        return false;
    }
    for (sqlite3_stmt *statement = sqlite3_next_stmt(connection, nullptr); statement != nullptr;
         statement = sqlite3_next_stmt(connection, statement)) {
        if (sqlite3_stmt_busy(statement) != 0) {
            return false;
        }
    }
    return true;
}

// What keeps the connection from being between units, for the log.
void reportHeldUnit(sqlite3 *connection)
{
    if (sqlite3_get_autocommit(connection) == 0) {
        qCWarning(connectionTurnLog) << "a transaction stayed open; the worker goes ahead";
    }
    for (sqlite3_stmt *statement = sqlite3_next_stmt(connection, nullptr); statement != nullptr;
         statement = sqlite3_next_stmt(connection, statement)) {
        if (sqlite3_stmt_busy(statement) != 0) {
            qCWarning(connectionTurnLog)
                << "a statement was left half read; the worker goes ahead:" << sqlite3_sql(statement);
        }
    }
}

} // namespace

ConnectionTurn::ConnectionTurn(SQLite::Database &connection)
    : _mutex(sqlite3_db_mutex(connection.getHandle()))
{
    // A unit of the interface thread lasts milliseconds. One that never ends (a statement left half
    // read) is not waited for: the work then meets what SQLite says of it, as it would on that thread.
    constexpr std::chrono::seconds patience{2};
    const auto giveUpAt = std::chrono::steady_clock::now() + patience;
    sqlite3_mutex_enter(_mutex);
    while (!isBetweenUnits(connection.getHandle())) {
        if (std::chrono::steady_clock::now() >= giveUpAt) {
            reportHeldUnit(connection.getHandle());
            break;
        }
        sqlite3_mutex_leave(_mutex);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sqlite3_mutex_enter(_mutex);
    }
}

ConnectionTurn::~ConnectionTurn()
{
    sqlite3_mutex_leave(_mutex);
}

bool ConnectionTurn::isFree(SQLite::Database &connection)
{
    return isBetweenUnits(connection.getHandle());
}
