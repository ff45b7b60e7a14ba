#pragma once

namespace SQLite {
class Database;
}

struct sqlite3;

// When the write-ahead log is copied back into the database file. SQLite would copy it inside the
// commit that fills it past its threshold, whichever commit that is: often a sale's, whose cashier
// then waits for tens of megabytes to reach the disk. Here a commit past `dueAt` pages only notes the
// copy as owed, and the work that follows a recording, off the cashier's path, runs it
// (`checkpointIfDue`). A log that keeps growing without that work is still copied at `forcedAt`
// pages, inside the commit that reaches them, so the file stays bounded.
class WalCheckpoints final
{
public:
    // Installs itself on the connection in place of SQLite's automatic checkpoint; it must outlive
    // the connection, or be its last user.
    WalCheckpoints(SQLite::Database &connection, int dueAt, int forcedAt);

    WalCheckpoints(const WalCheckpoints &) = delete;
    WalCheckpoints &operator=(const WalCheckpoints &) = delete;

    // Copies the log back when a commit left it past `dueAt`; nothing inside a transaction, and
    // nothing when no copy is owed. A reader holding the log back leaves the copy partial; it is
    // owed again at the next commit past the threshold.
    void checkpointIfDue();
    bool isDue() const { return _due; }

private:
    static int afterCommit(void *self, sqlite3 *handle, const char *database, int pages);

    sqlite3 *_handle;
    int _dueAt;
    int _forcedAt;
    bool _due = false;
};
