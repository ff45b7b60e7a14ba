#include "data/backup/backup_files.h"
#include "data/backup/backup_service.h"
#include "large_register.h"
#include "net/timer_factory.h"
#include "services/backup_scheduler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

} // namespace
