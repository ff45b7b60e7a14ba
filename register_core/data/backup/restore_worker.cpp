#include "data/backup/restore_worker.h"

#include "data/backup/restore_live_state.h"
#include "data/database/app_database.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <chrono>
#include <exception>
#include <sqlite3.h>
#include <variant>

Q_DECLARE_LOGGING_CATEGORY(restoreLog)

namespace {

template <typename Result> using WorkerOutcome = std::variant<Result, std::exception_ptr>;

// Progress from the worker reaches the callback on the interface thread, in order, before the
// wait for the worker ends.
RestoreProgressCallback postedToInterface(RestoreProgressCallback onProgress)
{
    if (!onProgress) {
        return {};
    }
    QCoreApplication *home = QCoreApplication::instance();
    return [home, onProgress = std::move(onProgress)](const RestoreProgress &step) {
        QMetaObject::invokeMethod(
            home, [onProgress, step] { onProgress(step); }, Qt::QueuedConnection);
    };
}

// What becomes of the prepared copy once it is reconciled.
enum class CopyFate {
    // Copied page by page into the register's open database, then deleted.
    copiedIntoLive,
    // Moved into the database's place.
    becomesDatabase,
};

// Reconciles and checks the prepared copy; it is closed whatever happens.
Reconciled reconcileCopy(const QString &copyPath, const LiveState &live, Timestamp createdAt, Timestamp now,
                         const ReplayTools &tools, CopyFate fate, const RestoreProgressCallback &onProgress)
{
    // The register's generator stays on its own thread.
    SecureRandomSource random;
    UlidGenerator ids(tools.clock, random);
    AppDatabase copy = AppDatabase::open(copyPath);
    // The copy is thrown away on any failure, so its commits need not wait for the disk: the
    // register's own file, which the copy is written into, waits for it.
    copy.connection().exec("PRAGMA synchronous = OFF");
    Reconciled reconciled = RestoreReconcile::reconcile(
        copy, live, createdAt, now, ReplayTools{tools.clock, ids, tools.hasher}, onProgress);
    if (onProgress) {
        onProgress(RestoreProgress{RestorePhase::checking});
    }
    BackupFiles::requireIntegrity(copy.connection());
    if (fate == CopyFate::becomesDatabase) {
        // Its close folds the log into the file and waits for the disk to hold it.
        copy.connection().exec("PRAGMA synchronous = FULL");
    }
    copy.close();
    return reconciled;
}

WorkerOutcome<Reconciled> reconcileLiveOnWorker(const QString &copyPath, const QString &livePath,
                                                Timestamp createdAt, Timestamp now, const ReplayTools &tools,
                                                const RestoreProgressCallback &onProgress)
{
    try {
        SQLite::Database reader(QFile::encodeName(livePath).toStdString(), SQLite::OPEN_READONLY);
        // One snapshot of the live database for the whole walk.
        reader.exec("BEGIN");
        Reconciled reconciled;
        {
            const LiveState live = LiveState::read(reader);
            reconciled =
                reconcileCopy(copyPath, live, createdAt, now, tools, CopyFate::copiedIntoLive, onProgress);
        }
        reader.exec("COMMIT");
        return reconciled;
    } catch (...) {
        return std::current_exception();
    }
}

LiveState readBroken(const QString &databasePath)
{
    if (!QFileInfo::exists(databasePath)) {
        return LiveState::unreadable();
    }
    try {
        return LiveState::readFile(databasePath);
    } catch (const std::exception &error) {
        qCWarning(restoreLog) << "La base dañada no se pudo leer:" << error.what();
        return LiveState::unreadable();
    }
}

WorkerOutcome<RestoreWorker::Recovered>
reconcileBrokenOnWorker(const QString &copyPath, const QString &brokenPath,
                        const std::optional<QString> &backupOrganizationId, Timestamp createdAt,
                        Timestamp now, const ReplayTools &tools)
{
    try {
        LiveState live = readBroken(brokenPath);
        RestoreWorker::requireSameBusiness(backupOrganizationId, live.organizationId());
        RestoreWorker::Recovered recovered{
            reconcileCopy(copyPath, live, createdAt, now, tools, CopyFate::becomesDatabase, {}),
            live.isUnreadable};
        return recovered;
    } catch (...) {
        return std::current_exception();
    }
}

template <typename Result> Result resultOf(WorkerOutcome<Result> outcome)
{
    if (const auto *failure = std::get_if<std::exception_ptr>(&outcome)) {
        std::rethrow_exception(*failure);
    }
    return std::get<Result>(std::move(outcome));
}

} // namespace

namespace RestoreWorker {

void requireSameBusiness(const std::optional<QString> &backup, const std::optional<QString> &here)
{
    if (backup && here && *backup != *here) {
        throw BackupException(BackupFailure::otherBusiness, BackupMessages::otherBusiness());
    }
}

QCoro::Task<Reconciled> reconcileLive(QString copyPath, QString livePath, Timestamp backupCreatedAt,
                                      Timestamp now, ReplayTools tools, RestoreProgressCallback onProgress)
{
    QFuture<WorkerOutcome<Reconciled>> working =
        QtConcurrent::run(reconcileLiveOnWorker, copyPath, livePath, backupCreatedAt, now, tools,
                          postedToInterface(std::move(onProgress)));
    WorkerOutcome<Reconciled> outcome = co_await working;
    co_return resultOf(std::move(outcome));
}

QCoro::Task<Recovered> reconcileBroken(QString copyPath, QString brokenPath,
                                       std::optional<QString> backupOrganizationId, Timestamp backupCreatedAt,
                                       Timestamp now, ReplayTools tools)
{
    QFuture<WorkerOutcome<Recovered>> working = QtConcurrent::run(
        reconcileBrokenOnWorker, copyPath, brokenPath, backupOrganizationId, backupCreatedAt, now, tools);
    WorkerOutcome<Recovered> outcome = co_await working;
    co_return resultOf(std::move(outcome));
}

QCoro::Task<> snapshotInSlices(SQLite::Database &live, QString target)
{
    // A slice of 4 MB at the usual 4 KB page: a few milliseconds of the interface thread each.
    constexpr int pagesPerSlice = 1024;
    const QString failure = QStringLiteral("No se pudo copiar la base de la caja para restaurar");
    SQLite::Database copy(QFile::encodeName(target).toStdString(),
                          SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // A snapshot read once and deleted: waiting for the disk to hold it would only hold the
    // interface thread in the last slice.
    copy.exec("PRAGMA synchronous = OFF");
    sqlite3_backup *slices = sqlite3_backup_init(copy.getHandle(), "main", live.getHandle(), "main");
    if (slices == nullptr) {
        throw UserError(
            QStringLiteral("%1: %2").arg(failure, QString::fromUtf8(sqlite3_errmsg(copy.getHandle()))));
    }
    int stepped = SQLITE_OK;
    while (stepped == SQLITE_OK || stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED) {
        stepped = sqlite3_backup_step(slices, pagesPerSlice);
        if (stepped != SQLITE_DONE) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
    }
    const int finished = sqlite3_backup_finish(slices);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        throw UserError(QStringLiteral("%1: %2").arg(
            failure, QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished))));
    }
    // The pages carry the register's journal mode; a plain file opens read-only on the worker
    // without companions.
    copy.exec("PRAGMA journal_mode = DELETE");
}

LiveMark LiveMark::of(SQLite::Database &connection)
{
    SQLite::Statement version(connection, "PRAGMA data_version");
    const int dataVersion = version.executeStep() ? version.getColumn(0).getInt() : 0;
    return LiveMark{static_cast<qint64>(sqlite3_total_changes64(connection.getHandle())), dataVersion};
}

} // namespace RestoreWorker
