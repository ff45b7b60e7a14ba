#include "data/backup/restore_service.h"

#include "data/backup/backup_cipher.h"
#include "data/backup/backup_service.h"
#include "data/backup/hashed_ids.h"
#include "data/backup/restore_live_state.h"
#include "data/backup/restore_worker.h"
#include "data/database/app_database.h"
#include "data/database/connection_turn.h"
#include "domain/base/clock.h"
#include "domain/events/event.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <atomic>
#include <memory>
#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(restoreLog)

namespace {

std::exception_ptr decryptInto(const QString &file, const QString &target, const QByteArray &deviceKey,
                               const QString &password)
{
    try {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            throw BackupException(BackupFailure::notABackup, BackupMessages::notABackup);
        }
        // Made owner-only when it was claimed: the plain database never sits in a readable file.
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw UserError(
                QStringLiteral("No se pudo escribir la copia del respaldo: %1").arg(out.errorString()));
        }
        BackupCipher::openTo(in, out, deviceKey, password);
        if (!BackupFiles::syncToDisk(out)) {
            throw UserError(
                QStringLiteral("No se pudo escribir la copia del respaldo: %1").arg(out.errorString()));
        }
        out.close();
        // Checked here too: reading a whole copy page by page would hold the interface thread.
        try {
            SQLite::Database copy(QFile::encodeName(target).toStdString(), SQLite::OPEN_READONLY);
            BackupFiles::requireIntegrity(copy);
        } catch (const std::exception &) {
            throw BackupException(BackupFailure::damaged, BackupMessages::notRestorable);
        }
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

// Decrypts the backup into a new temporary file of `folder` and checks the copy, both on a worker;
// a copy that does not open or fails its check is deleted at once.
QCoro::Task<QString> decryptToTemp(QString file, QString folder, BackupFiles::Temporaries temporaries,
                                   QByteArray deviceKey, QString password, qint64 nowMicros)
{
    if (!QDir().mkpath(folder)) {
        throw UserError(QStringLiteral("No se pudo crear la carpeta de respaldos %1.").arg(folder));
    }
    const QString temporary = temporaries.claim(QStringLiteral("restaurar"), nowMicros);
    const std::exception_ptr failure =
        co_await QtConcurrent::run(decryptInto, file, temporary, deviceKey, password);
    if (failure) {
        temporaries.release(temporary);
        std::rethrow_exception(failure);
    }
    co_return temporary;
}

struct Counted
{
    qint64 missing = 0;
    std::exception_ptr failure;
};

// The live events the backup decrypted at `path` lacks, on a worker: the backup's ids held as hashes,
// the live ids read a statement step at a time through the register's connection, in one turn of it.
Counted eventsMissingFrom(const QString &path, SQLite::Database *live)
{
    try {
        SQLite::Database copy(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        HashedIds inBackup(copy, "events");
        const ConnectionTurn turn(*live);
        Counted counted;
        if (BackupFiles::hasTable(*live, "events")) {
            SQLite::Statement ids(*live, "SELECT id FROM events");
            while (ids.executeStep()) {
                counted.missing += inBackup.contains(ids.getColumn(0).getString()) ? 0 : 1;
            }
        }
        return counted;
    } catch (...) {
        return Counted{0, std::current_exception()};
    }
}

void logSkipped(const Reconciled &reconciled)
{
    for (const QString &skipped : reconciled.replay.skipped) {
        qCWarning(restoreLog) << "Operación no aplicada al restaurar:" << skipped;
    }
}

// How many times the live database may change under a reconcile before the restore gives up.
constexpr int reconcilePasses = 4;

struct CopyOutcome
{
    bool replaced = false;
    std::exception_ptr failure;
};

// Replaces the live database with the reconciled copy and checks it, in one turn of the connection,
// unless the register wrote to it since `taken`: then nothing is changed. `copied` turns true once the
// live database was written. The copy and the snapshot are deleted once the live database holds it.
bool copyIntoLive(SQLite::Database &live, const QString &copyPath, const QString &snapshotPath,
                  const RestoreWorker::LiveMark &taken, const BackupRestore::FinalCheck &finalCheck,
                  std::atomic<bool> &copied)
{
    {
        const ConnectionTurn turn(live);
        // The last look at the live database and the copy are one unit: what the copy replaces is
        // exactly what was reconciled.
        if (RestoreWorker::LiveMark::of(live) != taken) {
            return false;
        }
        BackupFiles::copyWholeInto(live, copyPath, QStringLiteral("No se pudo copiar el respaldo a la base"));
        copied = true;
        try {
            live.exec("PRAGMA journal_mode = WAL;");
            finalCheck(live);
        } catch (const std::exception &error) {
            const QString problem = dynamic_cast<const UserError *>(&error) != nullptr
                                        ? dynamic_cast<const UserError &>(error).userMessage()
                                        : QString::fromUtf8(error.what());
            throw DatabaseChangedError(
                QStringLiteral("El respaldo ya se copió a la caja, pero la revisión final falló: %1 El "
                               "respaldo hecho justo antes guarda el estado anterior.")
                    .arg(problem));
        }
    }
    BackupFiles::deleteWithCompanions(copyPath);
    BackupFiles::deleteWithCompanions(snapshotPath);
    return true;
}

CopyOutcome copyIntoLiveCaught(SQLite::Database *live, const QString &copyPath, const QString &snapshotPath,
                               const RestoreWorker::LiveMark &taken,
                               const BackupRestore::FinalCheck &finalCheck,
                               const std::shared_ptr<std::atomic<bool>> &copied)
{
    try {
        return CopyOutcome{copyIntoLive(*live, copyPath, snapshotPath, taken, finalCheck, *copied), nullptr};
    } catch (...) {
        return CopyOutcome{false, std::current_exception()};
    }
}

// Reconciles the plan's copy on a worker from a snapshot of the live database, while the register
// stays drawn, then copies it over the live database on a worker too. What the register records
// meanwhile is brought in by another pass over the same copy from a new snapshot, which adds only
// what is new. `copied` as in copyIntoLive.
QCoro::Task<Reconciled> reconcileAndCopy(BackupService &backups, RestorePlan plan, const Clock &clock,
                                         ReplayTools tools, BackupRestore::FinalCheck finalCheck,
                                         RestoreProgressCallback onProgress,
                                         std::shared_ptr<std::atomic<bool>> copied)
{
    SQLite::Database &live = backups.connection();
    const BackupFiles::Temporaries &temporaries = backups.temporaries();
    const QString snapshot = temporaries.claim(QStringLiteral("restaurar"), clock.now().micros());
    QStringList skipped;
    try {
        for (int pass = 1;; ++pass) {
            QCoro::Task<> copying = RestoreWorker::snapshotInSlices(live, snapshot);
            co_await std::move(copying);
            const RestoreWorker::LiveMark taken = RestoreWorker::LiveMark::of(live);
            QCoro::Task<Reconciled> reconciling = RestoreWorker::reconcileLive(
                plan.tempPath, snapshot, plan.info.createdAt, clock.now(), tools, onProgress);
            Reconciled reconciled = co_await std::move(reconciling);
            skipped << reconciled.replay.skipped;
            if (RestoreWorker::LiveMark::of(live) == taken) {
                if (onProgress) {
                    onProgress(RestoreProgress{RestorePhase::copying});
                }
                QFuture<CopyOutcome> replacing = QtConcurrent::run(copyIntoLiveCaught, &live, plan.tempPath,
                                                                   snapshot, taken, finalCheck, copied);
                const CopyOutcome outcome = co_await replacing;
                if (outcome.failure) {
                    std::rethrow_exception(outcome.failure);
                }
                if (outcome.replaced) {
                    temporaries.release(snapshot);
                    reconciled.replay.skipped = skipped;
                    co_return reconciled;
                }
            }
            if (pass == reconcilePasses) {
                throw UserError(QStringLiteral("La caja siguió registrando operaciones mientras se preparaba "
                                               "el respaldo. No se cambió nada; intenta de nuevo."));
            }
        }
    } catch (...) {
        temporaries.release(snapshot);
        throw;
    }
}

} // namespace

BackupRestore::BackupRestore(BackupService &backups, const Clock &clock, ReplayTools tools,
                             RestorePause &pause, FinalCheck finalCheck)
    : _backups(backups)
    , _clock(clock)
    , _tools(tools)
    , _pause(pause)
    , _finalCheck(finalCheck ? std::move(finalCheck) : FinalCheck(BackupFiles::requireIntegrity))
{
}

bool BackupRestore::configTravelsAsEvents()
{
    try {
        return eventTypeFromKey(QStringLiteral("cashier.saved")) == EventType::cashierSaved
               && eventTypeFromKey(QStringLiteral("business.settings_saved"))
                      == EventType::businessSettingsSaved;
    } catch (const std::exception &) {
        return false;
    }
}

QCoro::Task<RestorePlan> BackupRestore::inspect(QString file, QString password)
{
    const std::optional<BackupInfo> info = BackupService::readInfo(file, _backups.deviceKey());
    if (!info) {
        throw BackupException(BackupFailure::notABackup, BackupMessages::notABackup);
    }
    _pause.pause();
    RestorePause &pause = _pause;
    try {
        const LiveState live = LiveState::read(_backups.connection());
        RestoreWorker::requireSameBusiness(info->organizationId, live.organizationId());
        const QString temporary =
            co_await decryptToTemp(file, _backups.folder(), _backups.temporaries(), _backups.deviceKey(),
                                   password, _clock.now().micros());
        RestorePlan plan{*info, temporary};
        QFuture<Counted> counting = QtConcurrent::run(eventsMissingFrom, temporary, &_backups.connection());
        const Counted counted = co_await counting;
        if (counted.failure) {
            _backups.temporaries().release(temporary);
            std::rethrow_exception(counted.failure);
        }
        plan.newerEvents = counted.missing;
        plan.hasOpenShift = live.openShifts > 0;
        const std::optional<QString> here = live.registerId();
        plan.sameRegister = !info->registerId || !here || *info->registerId == *here;
        co_return plan;
    } catch (...) {
        pause.resume();
        throw;
    }
}

void BackupRestore::discard(const RestorePlan &plan)
{
    _backups.temporaries().release(plan.tempPath);
    _pause.resume();
}

QCoro::Task<RestoreReport> BackupRestore::restore(RestorePlan plan, RestoreProgressCallback onProgress)
{
    RestorePause &pause = _pause;
    BackupService &backups = _backups;
    const Clock &clock = _clock;
    const ReplayTools tools = _tools;
    const FinalCheck finalCheck = _finalCheck;
    const auto tell = [&onProgress](RestorePhase phase) {
        if (onProgress) {
            onProgress(RestoreProgress{phase});
        }
    };
    // Set on the worker that copies: a failure after it left the live database changed.
    const auto copied = std::make_shared<std::atomic<bool>>(false);
    try {
        if (LiveState::read(backups.connection()).openShifts > 0) {
            throw BackupException(BackupFailure::openShift, BackupMessages::openShiftBeforeRestore());
        }
        tell(RestorePhase::savingBackup);
        co_await backups.createBeforeRestore();
        // The copies of a whole business's file and the final check take seconds: they run on
        // workers while this thread only waits. The register's other writers are paused.
        QCoro::Task<Reconciled> reconciling =
            reconcileAndCopy(backups, plan, clock, tools, finalCheck, onProgress, copied);
        const Reconciled reconciled = co_await std::move(reconciling);
        logSkipped(reconciled);
        backups.temporaries().release(plan.tempPath);
        co_return RestoreReport{plan.info.createdAt, reconciled.receiptCounters, false,
                                reconciled.replay.skipped};
    } catch (...) {
        backups.temporaries().release(plan.tempPath);
        if (!copied->load()) {
            pause.resume();
        }
        throw;
    }
}

QCoro::Task<RestoreReport> BackupRestore::recoverDatabaseFile(
    QString file, QString databasePath, QByteArray deviceKey, QString backupsFolder, QString password,
    std::optional<QString> organizationId, const Clock &clock, ReplayTools tools, BackupFiles::FileMove move)
{
    const std::optional<BackupInfo> info = BackupService::readInfo(file, deviceKey);
    if (!info) {
        throw BackupException(BackupFailure::notABackup, BackupMessages::notABackup);
    }
    RestoreWorker::requireSameBusiness(info->organizationId, organizationId);
    const BackupFiles::Temporaries temporaries(backupsFolder);
    const QString temporary =
        co_await decryptToTemp(file, backupsFolder, temporaries, deviceKey, password, clock.now().micros());
    try {
        QCoro::Task<RestoreWorker::Recovered> reconciling = RestoreWorker::reconcileBroken(
            temporary, databasePath, info->organizationId, info->createdAt, clock.now(), tools);
        const RestoreWorker::Recovered recovered = co_await std::move(reconciling);
        logSkipped(recovered.reconciled);
        const QString stamp = BackupFiles::stamp(clock.now().toDateTime().toLocalTime());
        BackupFiles::replaceSettingAside(databasePath, temporary, stamp, move);
        co_return RestoreReport{info->createdAt, recovered.reconciled.receiptCounters,
                                recovered.liveUnreadable, recovered.reconciled.replay.skipped};
    } catch (...) {
        temporaries.release(temporary);
        throw;
    }
}

QCoro::Task<std::optional<std::vector<SqlRow>>>
BackupRestore::readTableFromBackup(QString file, QByteArray deviceKey, QString backupsFolder,
                                   QString password, const Clock &clock)
{
    const BackupFiles::Temporaries temporaries(backupsFolder);
    const QString temporary =
        co_await decryptToTemp(file, backupsFolder, temporaries, deviceKey, password, clock.now().micros());
    std::optional<std::vector<SqlRow>> rows = readTableFromDamaged(temporary, "cashiers");
    temporaries.release(temporary);
    co_return rows;
}
