/*
 * SQLite calls `afterCommit` with the log's page count after a commit, and the object keeps one
 * flag between that call and `checkpointIfDue`, which does the postponed copy.
 */
#include "data/database/wal_checkpoints.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(walLog, "lumaro.database")

} // namespace

WalCheckpoints::WalCheckpoints(SQLite::Database &connection, int dueAt, int forcedAt)
    : _handle(connection.getHandle())
    , _dueAt(dueAt)
    , _forcedAt(forcedAt)
{
    sqlite3_wal_hook(_handle, &WalCheckpoints::afterCommit, this);
}

int WalCheckpoints::afterCommit(void *self, sqlite3 *handle, const char *database, int pages)
{
    auto &checkpoints = *static_cast<WalCheckpoints *>(self);
    if (pages >= checkpoints._forcedAt) {
        // As SQLite's own automatic checkpoint does: the commit has landed, a failed copy only
        // leaves the log longer.
        sqlite3_wal_checkpoint_v2(handle, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        checkpoints._due = false;
    } else if (pages >= checkpoints._dueAt) {
        checkpoints._due = true;
    }
    // Any other result would make the statement that committed report an error, though its commit
    // stands.
    return SQLITE_OK;
}

void WalCheckpoints::checkpointIfDue()
{
    // No checkpoint can run inside an open transaction; the flag stays set, so a call after it
    // still copies.
    if (!_due || sqlite3_get_autocommit(_handle) == 0) {
        return;
    }
    // Cleared before the copy, so a failed one is only logged, not retried until another commit
    // sets the flag.
    _due = false;
    const int result =
        sqlite3_wal_checkpoint_v2(_handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (result != SQLITE_OK) {
        qCWarning(walLog) << "no se pudo copiar el registro de escritura a la base:"
                          << sqlite3_errstr(result);
    }
}
