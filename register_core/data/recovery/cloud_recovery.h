#pragma once

#include "data/backup/restore_reconcile.h"
#include "data/recovery/cloud_recovery_source.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class BackupService;
class RestorePause;

namespace SQLite {
class Database;
}

using CloudRecoveryProgressCallback = std::function<void(const CloudRecoveryProgress &)>;

// The owner's "Cancelar": the recovery stops at its next step, with nothing replaced, and a wait on
// the server ends at once. A server that stopped answering would otherwise hold the owner until the
// request's own time-out. Requested and listened to on the interface thread; read from any thread.
class RecoveryStop final
{
public:
    void request();
    bool isRequested() const { return _requested.load(); }
    // What ends the wait under way; empty: nothing waits.
    void listen(std::function<void()> onRequest) { _onRequest = std::move(onRequest); }

private:
    std::atomic<bool> _requested{false};
    std::function<void()> _onRequest;
};
using CloudRecoveryStop = std::shared_ptr<RecoveryStop>;

// Throws the cancellation once `stop` is set.
void throwIfStopped(const CloudRecoveryStop &stop);

// Builds a whole register database in a new file from the events the business's server holds:
// this register's own events back in its log, catalogue, customers and settings projected from
// the business's events, stock, shifts and cash derived from its own, numbering that continues
// after every number used, and the events that had not gone up still waiting to go up.
class CloudRecovery final
{
public:
    CloudRecovery(std::unique_ptr<RecoverySource> source, Identity identity, QString token,
                  ReplayTools tools);

    // Leaves a closed, complete database at `path`, which must not exist, or fails and leaves
    // nothing usable there (the caller removes it). Each page goes into a staging table of the new
    // file as it comes: the whole business's log never sits in memory. `live`, when given, is only
    // read, before the rebuild leaves this thread: its settings tables, its unsent events and its
    // counters. The log counts as complete only with the server's block about this register and
    // every one of its numbers up to the block's last, from the server or among the live events that
    // had not gone up, each event readable; a cursor asked twice is a server fault. Numbers missing
    // below the last that came fail with their count (see acceptMissing). The rebuild itself runs on a
    // worker, reporting events done of the total.
    QCoro::Task<CloudRecoveryReport> rebuildInto(QString path, CloudRecoveryProgressCallback onProgress,
                                                 SQLite::Database *live, CloudRecoveryStop stop = {});

    const Identity &identity() const { return _identity; }

    // The owner's word that the register may be rebuilt without up to `count` of its own numbers
    // that the server does not hold below its last one (events it refused). Its receipt numbering
    // then moves ahead by a margin, since a folio of what is missing may be unknown. A log whose end
    // did not come is refused all the same.
    void acceptMissing(qint64 count) { _acceptedMissing = count; }

private:
    std::unique_ptr<RecoverySource> _source;
    Identity _identity;
    QString _token;
    ReplayTools _tools;
    qint64 _acceptedMissing = 0;
};

// Replaces the content of the open register's working database with a rebuild; the program must
// end afterwards. The register's other writers stay paused from the start: a failure resumes them.
// An open shift refuses it before anything is downloaded. A safety backup is made just before the
// copy; a check failing after the copy says so, since the working database was already changed.
QCoro::Task<CloudRecoveryReport> recoverFromCloud(BackupService &backups, CloudRecovery recovery,
                                                  RestorePause &pause, const Clock &clock,
                                                  CloudRecoveryProgressCallback onProgress,
                                                  CloudRecoveryStop stop = {});

// Replaces a database file that cannot be opened (or is missing or empty) with a rebuild, reading
// what can still be read of it. The damaged files are set aside under ".danada-<stamp>" and get
// their names back when the rebuilt file cannot take the database's name. The file must not be
// open elsewhere.
QCoro::Task<CloudRecoveryReport> recoverDatabaseFileFromCloud(QString path, CloudRecovery recovery,
                                                              const Clock &clock,
                                                              CloudRecoveryProgressCallback onProgress = {},
                                                              CloudRecoveryStop stop = {});

// True when the file holds no event yet: missing, or new and empty. A file that cannot be read is
// for the start-up error screen and its recoveries, not for a silent rewrite.
bool needsCloudHistory(const QString &path);

// Start-up's fetch of a register's history into a missing or empty database file, as
// recoverDatabaseFileFromCloud does. A file that already holds events or cannot be read is left
// alone without asking the server, and a server that delivers nothing leaves the file untouched:
// both give none. A failure propagates and leaves the file as it was.
QCoro::Task<std::optional<CloudRecoveryReport>> bringHistoryFromCloud(QString path, CloudRecovery recovery,
                                                                      const Clock &clock);

// The holes a failed recovery named (CloudRecoveryException::missingOperations); 0 for any other
// failure.
qint64 missingOperationsIn(const std::exception_ptr &error);

namespace CloudRecoveryMessages {
inline QString changedAfterCopy(const QString &problem)
{
    return QStringLiteral("La caja ya se cambió con lo recuperado, pero la revisión final falló: %1 "
                          "El respaldo hecho justo antes guarda el estado anterior.")
        .arg(problem);
}
inline QString settingsNotCopied(const QString &table, const QString &problem)
{
    return QStringLiteral("No se pudo copiar la tabla %1 de la base actual: %2. No se recupera nada.")
        .arg(table, problem);
}
} // namespace CloudRecoveryMessages

// How far the ledger projection got: events done of all it goes through, after each chunk.
using LedgerProjectionProgress = std::function<void(qint64 done, qint64 total)>;

// Rebuilds the register's ledgers in a freshly rebuilt database: the business's events in the
// server's order as the download staged them (this register's own by the code that recorded them,
// the branch's other registers' as a pull applies them), then its events that had not gone up; a
// database without a download walks its own log. One transaction: an event that fails rolls
// everything back and propagates, named, and so does the owner's cancel, seen before each chunk.
void projectLedgers(AppDatabase &database, const ReplayTools &tools, const Identity &identity,
                    const CloudRecoveryStop &stop = {}, const LedgerProjectionProgress &onChunk = {});
