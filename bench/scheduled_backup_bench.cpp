#include "data/backup/backup_files.h"
#include "data/backup/backup_service.h"
#include "data/cashiers/cashier_repository.h"
#include "data/pin/pin_hasher.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "large_register.h"
#include "net/timer_factory.h"
#include "services/backup_scheduler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>

namespace {

using large_register::application;
using large_register::LargeRegister;
using large_register::largeRegister;
using large_register::StallWatch;

constexpr qint64 targetBytes = 100LL * 1024 * 1024;

qint64 databaseBytes(SQLite::Database &db)
{
    return db.execAndGet("PRAGMA page_count").getInt64() * db.execAndGet("PRAGMA page_size").getInt64();
}

// The large register, grown to 100 MB with rows of incompressible bytes where it falls short.
LargeRegister &hundredMegabyteRegister()
{
    LargeRegister &reg = largeRegister();
    SQLite::Database &db = reg.database.connection();
    if (databaseBytes(db) < targetBytes) {
        db.exec("CREATE TABLE IF NOT EXISTS bench_filler (bytes BLOB)");
        const qint64 rows = (targetBytes - databaseBytes(db)) / 16384 + 1;
        SQLite::Statement fill(db,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "INSERT INTO bench_filler SELECT randomblob(16384) FROM n");
        fill.bind(1, static_cast<int64_t>(rows));
        fill.exec();
    }
    return reg;
}

// The scheduler's daily backup of a 100 MB register, as start-up's check runs it: the listing of
// the folder, the copy, its compression and encryption, the new file and the pruning. A 10 ms timer
// ticks on the interface thread meanwhile: the longest wait between two ticks is how long that
// thread was held, and its own processor time between two ticks what it did itself.
void scheduledBackupOfAHundredMegabyteRegister(benchmark::State &state)
{
    application();
    LargeRegister &reg = hundredMegabyteRegister();
    const QString folder = reg.dir.filePath(QStringLiteral("respaldos-programados"));
    QtTimerFactory timers;
    StallWatch::Stall longest;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        BackupScheduler scheduler(std::make_unique<BackupService>(reg.database.connection(), folder,
                                                                  QByteArray(32, '\x21'), reg.clock),
                                  QDir(folder).filePath(BackupScheduler::settingsFileName), reg.clock,
                                  timers);
        StallWatch watch;
        state.ResumeTiming();
        watch.start();
        const std::optional<BackupInfo> made = QCoro::waitFor(scheduler.runIfDue());
        const StallWatch::Stall stall = watch.stop();
        if (!made) {
            state.SkipWithError("the scheduled backup failed");
            return;
        }
        longest.holdMs = std::max(longest.holdMs, stall.holdMs);
        longest.busyMs = std::max(longest.busyMs, stall.busyMs);
    }
    // What the copy alone held the interface thread for when it ran there.
    const QString copy = reg.dir.filePath(QStringLiteral("copia-en-este-hilo.db"));
    QFile::remove(copy);
    QElapsedTimer onThisThread;
    onThisThread.start();
    reg.database.connection().exec(("VACUUM INTO " + BackupFiles::sqlString(copy)).toStdString());
    state.counters["copy_on_this_thread_ms"] = static_cast<double>(onThisThread.elapsed());
    QFile::remove(copy);
    state.counters["database_MB"] = static_cast<double>(databaseBytes(reg.database.connection())) / 1048576.0;
    state.counters["longest_hold_ms"] = static_cast<double>(longest.holdMs);
    state.counters["longest_busy_ms"] = longest.busyMs;
}
BENCHMARK(scheduledBackupOfAHundredMegabyteRegister)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Whether the backup's plain copy of the database has begun to fill.
bool copying(const QString &folder)
{
    for (const QFileInfo &copy :
         QDir(folder).entryInfoList({QStringLiteral(".respaldo-*")}, QDir::Files | QDir::Hidden)) {
        if (copy.size() > 0) {
            return true;
        }
    }
    return false;
}

// The scheduler's daily backup of the 100 MB register while the interface thread reads one row of the
// database every 10 ms, as a scan or a sign-in does: the longest of those reads is how long the
// backup kept the register waiting.
void shortReadsDuringAScheduledBackup(benchmark::State &state)
{
    application();
    LargeRegister &reg = hundredMegabyteRegister();
    SQLite::Database &db = reg.database.connection();
    const QString folder = reg.dir.filePath(QStringLiteral("respaldos-lecturas"));
    QtTimerFactory timers;
    qint64 longestReadUs = 0;
    int reads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        BackupScheduler scheduler(
            std::make_unique<BackupService>(db, folder, QByteArray(32, '\x21'), reg.clock),
            QDir(folder).filePath(BackupScheduler::settingsFileName), reg.clock, timers);
        SQLite::Statement read(db, "SELECT value FROM sequence_counter WHERE id = 1");
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            QElapsedTimer took;
            took.start();
            read.executeStep();
            read.reset();
            longestReadUs = std::max(longestReadUs, took.nsecsElapsed() / 1000);
            ++reads;
        });
        state.ResumeTiming();
        tick.start(10);
        const std::optional<BackupInfo> made = QCoro::waitFor(scheduler.runIfDue());
        tick.stop();
        if (!made) {
            state.SkipWithError("the scheduled backup failed");
            return;
        }
    }
    state.counters["longest_read_ms"] = static_cast<double>(longestReadUs) / 1000.0;
    state.counters["reads"] = reads;
}
BENCHMARK(shortReadsDuringAScheduledBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The owner's PIN typed at the authorisation prompt, alone and while the scheduled backup of the
// 100 MB register copies the database: the time from the last digit to the answer.
void pinTypedDuringAScheduledBackup(benchmark::State &state)
{
    application();
    LargeRegister &reg = hundredMegabyteRegister();
    SQLite::Database &db = reg.database.connection();
    SecureRandomSource random;
    UlidGenerator ids(reg.clock, random);
    PinHasher hasher(random);
    CashierRepository staff(reg.database, hasher, reg.clock, ids);
    if (!QCoro::waitFor(staff.authorize(QStringLiteral("1000"), CashierPermission::voidSale))) {
        QCoro::waitFor(staff.create(QStringLiteral("Dueña"), QStringLiteral("1000"), QString(),
                                    {CashierRole::owner, {}, {}}));
    }
    const auto answerMs = [&] {
        QElapsedTimer took;
        took.start();
        const bool known =
            QCoro::waitFor(staff.authorize(QStringLiteral("1000"), CashierPermission::voidSale)).has_value();
        return known ? static_cast<double>(took.nsecsElapsed()) / 1e6 : -1.0;
    };
    const QString folder = reg.dir.filePath(QStringLiteral("respaldos-pin"));
    QtTimerFactory timers;
    double alone = 0;
    double during = 0;
    for (auto _ : state) {
        alone = std::max(alone, answerMs());
        QDir(folder).removeRecursively();
        BackupScheduler scheduler(
            std::make_unique<BackupService>(db, folder, QByteArray(32, '\x21'), reg.clock),
            QDir(folder).filePath(BackupScheduler::settingsFileName), reg.clock, timers);
        std::optional<double> answered;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!answered && copying(folder)) {
                answered = answerMs();
            }
        });
        watch.start(1);
        const std::optional<BackupInfo> made = QCoro::waitFor(scheduler.runIfDue());
        watch.stop();
        if (!made || !answered) {
            state.SkipWithError("the backup failed or the PIN was not typed during its copy");
            return;
        }
        during = std::max(during, *answered);
    }
    state.counters["pin_alone_ms"] = alone;
    state.counters["pin_during_backup_ms"] = during;
}
BENCHMARK(pinTypedDuringAScheduledBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
