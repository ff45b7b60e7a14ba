#pragma once

#include "data/backup/backup_files.h"
#include "data/backup/backup_types.h"

#include <QString>
#include <QStringList>

#include <functional>

// An inspected backup, decrypted into `tempPath`, ready to be restored. The plan owns that file
// until it is discarded or restored.
struct RestorePlan
{
    BackupInfo info;
    QString tempPath;
    // Live events the backup lacks: they are carried over.
    qint64 newerEvents = 0;
    bool hasOpenShift = false;
    bool sameRegister = true;
};

// The outcome of a restore or of the recovery of a broken database.
struct RestoreReport
{
    Timestamp createdAt;
    // The register's own prefix first.
    ReceiptCounters receiptCounters;
    // The replaced database could not be read: numbering was pushed ahead by a margin.
    bool liveUnreadable = false;
    // Carried operations that could not be applied, each named with its reason; the log has them too.
    QStringList skipped;
};

// Where a restore stands, for the screen: the phase and, where it counts, how far it got.
enum class RestorePhase { savingBackup, walkingLog, replaying, carryingLedgers, checking, copying };

struct RestoreProgress
{
    RestorePhase phase = RestorePhase::savingBackup;
    qint64 done = 0;
    // 0 when the phase has nothing to count.
    qint64 total = 0;
};

// Called on the thread that started the restore, in the order the steps happen.
using RestoreProgressCallback = std::function<void(const RestoreProgress &)>;

// A failure after the copy reached the register's working database: what the open register holds
// in memory no longer matches its file, so its session must end and start again.
class DatabaseChangedError final : public UserError
{
public:
    explicit DatabaseChangedError(const QString &message)
        : UserError(message)
    {
    }
};

// Keeps the register's other writers (sync, the event stream, the scheduled backups) still while a
// restore reads the live database and writes it. The application connects it to its services.
class RestorePause
{
public:
    virtual ~RestorePause() = default;
    virtual void pause() = 0;
    virtual void resume() = 0;
};
