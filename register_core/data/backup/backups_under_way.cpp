/*
 * Counts the backups that run and lets go of the database in order. A page copy owns its
 * destination file's connection and the SQLite backup that fills it step by step, while the list
 * of copies holds weak references so that it can end those still alive at once. The abandoned flag
 * and the naming of files are guarded by one mutex; the count is a plain integer without a lock.
 */
#include "data/backup/backups_under_way.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <sqlite3.h>

void BackupsUnderWay::end()
{
    if (--_count == 0) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Another backup may begin before the queued call runs: at 1, 0, 1 nothing is
                // emitted, and its own end queues the next check.
                if (_count == 0) {
                    emit settled();
                }
            },
            Qt::QueuedConnection);
    }
}

void BackupsUnderWay::abandon()
{
    const std::lock_guard lock(_publishing);
    _abandoned = true;
}

bool BackupsUnderWay::publishUnlessAbandoned(const std::function<void()> &publish)
{
    const std::lock_guard lock(_publishing);
    if (_abandoned) {
        return false;
    }
    // Runs with the mutex held, which is not recursive: `publish` must not call `abandon` or this
    // method.
    publish();
    return true;
}

PageCopy::PageCopy(SQLite::Database &source, const QString &file)
    : _copy(std::make_unique<SQLite::Database>(file.toStdString(), SQLite::OPEN_READWRITE))
{
    // The copy is read once and deleted: no journal, and nothing waits for the disk. A copy broken
    // off half way is a leftover the next start sweeps.
    _copy->exec("PRAGMA journal_mode = OFF");
    _copy->exec("PRAGMA synchronous = OFF");
    _backup = std::make_unique<SQLite::Backup>(*_copy, source);
}

PageCopy::~PageCopy() = default;

bool PageCopy::step(int pages)
{
    return _backup->executeStep(pages) == SQLITE_DONE;
}

void PageCopy::end()
{
    // The backup goes first, because SQLite has to finish it before the destination connection
    // closes.
    _backup.reset();
    _copy.reset();
}

void ConnectionCopies::track(const std::shared_ptr<PageCopy> &copy)
{
    std::erase_if(_copies, [](const std::weak_ptr<PageCopy> &tracked) { return tracked.expired(); });
    _copies.push_back(copy);
}

void ConnectionCopies::close()
{
    _closed = true;
    for (const std::weak_ptr<PageCopy> &tracked : _copies) {
        if (const std::shared_ptr<PageCopy> copy = tracked.lock()) {
            copy->end();
        }
    }
    _copies.clear();
}
