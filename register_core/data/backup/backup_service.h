#pragma once

#include "data/backup/backup_cipher.h"
#include "data/backup/backup_files.h"
#include "data/backup/backup_types.h"
#include "domain/base/json.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class BackupsUnderWay;
class Clock;
class ConnectionCopies;

namespace SQLite {
class Database;
}

// Writes, lists, retains and copies the backups of one register in one folder. The folder is
// the state: two backups under way at once never share a file.
class BackupService final
{
public:
    static constexpr int defaultKeep = 10;
    static constexpr int beforeRestoreKeep = 3;

    BackupService(SQLite::Database &connection, QString folder, QByteArray deviceKey, const Clock &clock,
                  int keep = defaultKeep);

    // Pages of the database copied per turn of the event loop: a megabyte, a few milliseconds even on
    // a busy disk, so a scan or a sign-in never waits for more than one step of the copy.
    static constexpr int copyPagesPerTurn = 256;

    // Copies the database with SQLite's online backup on the interface thread, a step per turn of the
    // event loop (a whole business's file takes seconds to copy, and the register goes on meanwhile:
    // its writes between two steps reach the copy), then compresses and encrypts it on a file worker
    // into "<name>.lbk.part", flushed to disk before it takes its name, prunes and returns the new
    // backup. The temporary copy never outlives the call. Whoever closes the connection calls
    // `stopUsingConnection` first; whoever replaces or deletes the database's files awaits `settled`.
    QCoro::Task<BackupInfo> create(BackupReason reason, QString password = {});
    // The one a restore or a rebuild takes before replacing the database, once the backups under way
    // ended: none of them copies the database while it is replaced.
    QCoro::Task<BackupInfo> createBeforeRestore();
    // Ends once no backup of this service is under way (at once when none is). Backups that start
    // meanwhile are waited for too.
    QCoro::Task<> settled() const;
    // Ends a copy under way on the connection; backups started from now on fail without touching it.
    // The connection may then be closed. What was already copied whole is still sealed and written.
    void stopUsingConnection();
    // Stops every backup under way and every copy of one to another folder at its next step, each
    // leaving no file, and lets none start any more: the backups are about to be deleted with the
    // rest of the register's data. `settled` then ends once they let go.
    void abandon();

    // Newest first; files that are not readable backups are left out.
    std::vector<BackupInfo> list() const;
    static std::vector<BackupInfo> listFolder(const QString &folder, const QByteArray &deviceKey,
                                              const BackupCipher::RetryWait &wait = {});
    // The same on a file worker: a header the file system refuses holds the reader half a second.
    QCoro::Task<std::vector<BackupInfo>> listOffThread() const;
    static QCoro::Task<std::vector<BackupInfo>> listFolderOffThread(QString folder, QByteArray deviceKey,
                                                                    BackupCipher::RetryWait wait = {});
    // The newest automatic or closing backup.
    std::optional<BackupInfo> latest() const;
    // Keeps the newest `keep` automatic and closing backups, the newest `keep` manual ones and
    // the newest three made before a restore.
    void prune();
    // The same, among the backups of one register only: a shared drive holds other registers' too.
    void pruneOf(const std::optional<QString> &registerId);
    // Copies the backup into `folder` under its own name, through a ".part" file, on a file worker.
    // Counts as under way until it ended.
    QCoro::Task<QString> copyTo(BackupInfo backup, QString folder) const;

    // A header the file system refuses for a moment is read again (BackupCipher::readHeaderRetrying).
    static std::optional<BackupInfo> readInfo(const QString &file, const QByteArray &deviceKey,
                                              const BackupCipher::RetryWait &wait = {});
    // What a backup of the database says about it, as its header's meta.
    static Json describe(SQLite::Database &connection, Timestamp createdAt, BackupReason reason);

    const QString &folder() const { return _folder; }
    const QByteArray &deviceKey() const { return _deviceKey; }
    SQLite::Database &connection() const { return _connection; }
    // The temporary copies in the backup folder that this program's backups, restores and exports
    // work on.
    const BackupFiles::Temporaries &temporaries() const { return _temporaries; }
    int keep() const { return _keep; }
    // Below 1 counts as 1: pruning must never delete the backup just made.
    void setKeep(int keep) { _keep = keep; }
    // How listing waits between two reads of a header the file system refused.
    void setRetryWait(BackupCipher::RetryWait wait) { _wait = std::move(wait); }

    // Keeps the newest `keep` automatic and closing backups, the newest `keep` manual ones and the
    // newest three made before a restore among `backups`; deletes the rest.
    static void pruneAmong(const std::vector<BackupInfo> &backups, int keep);

private:
    SQLite::Database &_connection;
    QString _folder;
    QByteArray _deviceKey;
    const Clock &_clock;
    int _keep;
    BackupCipher::RetryWait _wait;
    BackupFiles::Temporaries _temporaries;
    std::shared_ptr<BackupsUnderWay> _underWay;
    std::shared_ptr<ConnectionCopies> _copies;
};
