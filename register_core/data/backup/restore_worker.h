#pragma once

#include "data/backup/restore_reconcile.h"
#include "data/backup/restore_types.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace SQLite {
class Database;
}

// Prepares a decrypted backup copy on a worker thread, with connections of its own to the copy and
// to the database it replaces: walking a whole live log holds no screen still. The read models are
// made with a generator of identifiers of the worker's own, so none is shared between threads.
namespace RestoreWorker {

// A backup of another business than the one here is refused; either side unknown lets it pass.
void requireSameBusiness(const std::optional<QString> &backup, const std::optional<QString> &here);

// The copy at `copyPath` reconciled with the live database's snapshot at `livePath` and checked;
// the snapshot is only read. Called again over the same copy with a later snapshot, it brings only
// what was recorded in between. Progress comes back on the thread that asked, in order.
QCoro::Task<Reconciled> reconcileLive(QString copyPath, QString livePath, Timestamp backupCreatedAt,
                                      Timestamp now, ReplayTools tools,
                                      RestoreProgressCallback onProgress = {});

struct Recovered
{
    Reconciled reconciled;
    bool liveUnreadable = false;
};

// The copy at `copyPath` reconciled with what can still be read of the broken database at
// `brokenPath` (nothing when it is missing or unreadable) and checked; a broken database of another
// business than `backupOrganizationId` is refused. The broken file is let go before this returns.
QCoro::Task<Recovered> reconcileBroken(QString copyPath, QString brokenPath,
                                       std::optional<QString> backupOrganizationId, Timestamp backupCreatedAt,
                                       Timestamp now, ReplayTools tools);

// Copies the live database into the new file `target` through the register's own connection, a
// slice of pages at a time, the event loop turning between slices: what that connection writes
// meanwhile reaches the copy too, so the copy is the database as it stands when this ends. The
// register holds its file alone, so no second connection could read it.
QCoro::Task<> snapshotInSlices(SQLite::Database &live, QString target);

// Where the changes to the live database stand: its own writes and other connections' commits.
// Equal marks around a wait mean nothing was written meanwhile.
struct LiveMark
{
    qint64 ownChanges = 0;
    int dataVersion = 0;

    static LiveMark of(SQLite::Database &connection);
    bool operator==(const LiveMark &) const = default;
};

} // namespace RestoreWorker
