#pragma once

#include "data/backup/backup_cipher.h"
#include "data/backup/backup_files.h"
#include "data/backup/backup_types.h"
#include "domain/base/json.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class Clock;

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

    // Copies the database with VACUUM INTO (the only part on this thread), then compresses and
    // encrypts it on a worker into "<name>.lbk.part", flushed to disk before it takes its name,
    // prunes and returns the new backup. The temporary copy never outlives the call.
    QCoro::Task<BackupInfo> create(BackupReason reason, QString password = {});
    // The same, as a restore or a rebuild takes it before replacing the database. Its caller keeps
    // the connection open and the register's other writers paused until it returns, so the copy runs
    // on a worker too: a whole business's file takes seconds to copy.
    QCoro::Task<BackupInfo> createBeforeRestore();

    // Newest first; files that are not readable backups are left out.
    std::vector<BackupInfo> list() const;
    static std::vector<BackupInfo> listFolder(const QString &folder, const QByteArray &deviceKey,
                                              const BackupCipher::RetryWait &wait = {});
    // The newest automatic or closing backup.
    std::optional<BackupInfo> latest() const;
    // Keeps the newest `keep` automatic and closing backups, the newest `keep` manual ones and
    // the newest three made before a restore.
    void prune();
    // The same, among the backups of one register only: a shared drive holds other registers' too.
    void pruneOf(const std::optional<QString> &registerId);
    // Copies the backup into `folder` under its own name, through a ".part" file.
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

private:
    enum class CopyOn { thisThread, worker };

    QCoro::Task<BackupInfo> createCopying(BackupReason reason, QString password, CopyOn where);
    void pruneAmong(const std::vector<BackupInfo> &backups) const;

    SQLite::Database &_connection;
    QString _folder;
    QByteArray _deviceKey;
    const Clock &_clock;
    int _keep;
    BackupCipher::RetryWait _wait;
    BackupFiles::Temporaries _temporaries;
};
