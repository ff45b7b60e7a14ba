#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace SQLite {
class Backup;
class Database;
} // namespace SQLite

// How many backups of one service are under way. Whoever replaces or deletes the database's files
// waits for `settled` first; whoever deletes the backups themselves abandons them first.
class BackupsUnderWay final : public QObject
{
    Q_OBJECT

public:
    int count() const { return _count; }
    void begin() { ++_count; }
    // `settled` comes from the event loop once the last one ended, never from inside the one ending.
    void end();
    // From now on every backup, and every copy of one to another folder, stops at its next step and
    // leaves no file; none starts any more. Read from workers too.
    void abandon();
    bool isAbandoned() const { return _abandoned; }
    // Gives a finished file its name (`publish`) unless abandoned, never while `abandon` runs: once
    // that returned, no file of a backup takes its name any more. False when abandoned.
    bool publishUnlessAbandoned(const std::function<void()> &publish);

signals:
    void settled();

private:
    int _count = 0;
    std::atomic<bool> _abandoned = false;
    std::mutex _publishing;
};

// A copy of the register's database into an empty file through SQLite's online backup, a few pages
// at a time on the interface thread: the connection's own writes between two steps reach the copy
// too, so the finished copy is the database as it was at the last step.
class PageCopy final
{
public:
    PageCopy(SQLite::Database &source, const QString &file);
    ~PageCopy();
    PageCopy(const PageCopy &) = delete;
    PageCopy &operator=(const PageCopy &) = delete;

    // Copies the next `pages` pages; true once the whole database is in the copy. A moment the
    // connection is inside a write does not count: the step is tried again at the next turn.
    bool step(int pages);
    // Lets the register's connection go, finished or not; the copy takes no step after.
    void end();
    bool isEnded() const { return _backup == nullptr; }

private:
    std::unique_ptr<SQLite::Database> _copy;
    std::unique_ptr<SQLite::Backup> _backup;
};

// The copies under way on the register's connection: whoever closes the connection ends them first,
// and none starts after.
class ConnectionCopies final
{
public:
    bool isClosed() const { return _closed; }
    void track(const std::shared_ptr<PageCopy> &copy);
    // Ends every copy under way; the connection may then be closed.
    void close();

private:
    std::vector<std::weak_ptr<PageCopy>> _copies;
    bool _closed = false;
};
