#pragma once

#include "data/backup/restore_reconcile.h"
#include "data/backup/restore_types.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class BackupService;
class Clock;

namespace SQLite {
class Database;
}

// Brings a backup back over the running register: `inspect` decrypts it into a temporary file and
// compares it with the live database; `restore` takes a safety backup, merges what the live
// database has that the backup lacks into the copy and copies the result into the register's open
// connection. The register must be ended after a successful restore.
class BackupRestore final
{
public:
    // The check of the working database once the copy reached it, on a worker; throws what it finds.
    using FinalCheck = std::function<void(SQLite::Database &connection)>;

    // `finalCheck` empty: SQLite's integrity check.
    BackupRestore(BackupService &backups, const Clock &clock, ReplayTools tools, RestorePause &pause,
                  FinalCheck finalCheck = {});

    // Pauses the other writers until the plan is discarded or a restore fails; a successful restore
    // leaves them paused, since the register ends next.
    QCoro::Task<RestorePlan> inspect(QString file, QString password = {});
    void discard(const RestorePlan &plan);
    // Always consumes the plan: its temporary file and companions are deleted. A failure after the
    // copy reached the working database is a DatabaseChangedError, and the other writers stay
    // paused: they would work over a file that no longer matches the register. The safety backup,
    // the walk of the live log, the reconcile, the copy over the live database and its check run on
    // workers; what the register records meanwhile is carried too. `onProgress` hears each step on
    // this thread.
    QCoro::Task<RestoreReport> restore(RestorePlan plan, RestoreProgressCallback onProgress = {});

    // Cashiers and business settings come back by replaying their events.
    static bool configTravelsAsEvents();

    // Puts the backup, reconciled with what can still be read of the database at `databasePath`, in
    // its place. The broken files are set aside under ".danada-<stamp>" only once the prepared copy
    // passed its checks, and get their names back when the copy cannot take the database's name.
    // A backup of another business than `organizationId` (the stored identity's) is refused.
    static QCoro::Task<RestoreReport>
    recoverDatabaseFile(QString file, QString databasePath, QByteArray deviceKey, QString backupsFolder,
                        QString password, std::optional<QString> organizationId, const Clock &clock,
                        ReplayTools tools, BackupFiles::FileMove move = BackupFiles::renameDurably);
    // The backup's cashiers as rows, or none; decryption failures reach the caller.
    static QCoro::Task<std::optional<std::vector<SqlRow>>>
    readTableFromBackup(QString file, QByteArray deviceKey, QString backupsFolder, QString password,
                        const Clock &clock);

private:
    BackupService &_backups;
    const Clock &_clock;
    ReplayTools _tools;
    RestorePause &_pause;
    FinalCheck _finalCheck;
};
