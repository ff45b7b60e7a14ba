#pragma once

#include <QObject>

#include <condition_variable>
#include <mutex>

namespace SQLite {
class Database;
}

// How many backups of one service are under way. Whoever replaces or deletes the database's files
// waits for `settled` first.
class BackupsUnderWay final : public QObject
{
    Q_OBJECT

public:
    int count() const { return _count; }
    void begin() { ++_count; }
    // `settled` comes from the event loop once the last one ended, never from inside the one ending.
    void end();

signals:
    void settled();

private:
    int _count = 0;
};

// A worker's use of the register's connection: whoever closes the connection stops that use first.
// Shared by value with the workers, so any thread may be the last to let it go.
class WorkerConnectionUse final
{
public:
    // On the worker, before it touches the connection: false once the connection is closing, and the
    // worker must leave it alone.
    bool enter();
    void leave();
    // The connection is closing: what the worker's statement met was the interrupt.
    bool isClosing();
    // Interrupts the worker's statement, waits until it has let the connection go, and lets no worker
    // touch it from now on. Returns at once when none is at it.
    void close(SQLite::Database &connection);

private:
    std::mutex _mutex;
    std::condition_variable _left;
    bool _inside = false;
    bool _closed = false;
};
