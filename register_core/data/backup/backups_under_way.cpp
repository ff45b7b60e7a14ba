#include "data/backup/backups_under_way.h"

#include <SQLiteCpp/Database.h>
#include <chrono>
#include <sqlite3.h>

void BackupsUnderWay::end()
{
    if (--_count == 0) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (_count == 0) {
                    emit settled();
                }
            },
            Qt::QueuedConnection);
    }
}

bool WorkerConnectionUse::enter()
{
    const std::lock_guard lock(_mutex);
    if (_closed) {
        return false;
    }
    _inside = true;
    return true;
}

void WorkerConnectionUse::leave()
{
    {
        const std::lock_guard lock(_mutex);
        _inside = false;
    }
    _left.notify_all();
}

bool WorkerConnectionUse::isClosing()
{
    const std::lock_guard lock(_mutex);
    return _closed;
}

void WorkerConnectionUse::close(SQLite::Database &connection)
{
    std::unique_lock lock(_mutex);
    _closed = true;
    // An interrupt that comes before the worker's statement began is forgotten by SQLite: it is
    // said again until the worker has left.
    while (_inside) {
        sqlite3_interrupt(connection.getHandle());
        _left.wait_for(lock, std::chrono::milliseconds(5));
    }
}
