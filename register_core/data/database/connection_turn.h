#pragma once

struct sqlite3_mutex;

namespace SQLite {
class Database;
}

// Takes the interface thread's connection for a worker: from a moment the interface thread is
// between two of its units of work (no transaction open, no statement half read) until this is
// destroyed. Statements the interface thread runs meanwhile wait for it; what this thread runs in
// between is one unit nothing else interleaves with.
class ConnectionTurn final
{
public:
    explicit ConnectionTurn(SQLite::Database &connection);
    ~ConnectionTurn();
    ConnectionTurn(const ConnectionTurn &) = delete;
    ConnectionTurn &operator=(const ConnectionTurn &) = delete;

    // Whether the connection is between two units now: a turn taken now starts at once. Every kept
    // statement is reset after its use, so an idle register always is.
    static bool isFree(SQLite::Database &connection);

private:
    sqlite3_mutex *_mutex;
};
