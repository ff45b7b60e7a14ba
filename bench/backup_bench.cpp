/*
 * Times a whole backup of a large register, the listing of a folder of backups, and the stalls of
 * the event loop while a password backup is made. Each benchmark calls application() before
 * anything else, because timers and QCoro::waitFor need Qt's event loop. Backups are coroutines of
 * BackupService; waitFor turns that loop until one ends. What the timing alone can't show, such as
 * memory, file size and frame gaps, leaves through state.counters.
 */
#include "data/backup/backup_files.h"
#include "data/backup/backup_service.h"
#include "data/database/app_database.h"
#include "domain/base/clock.h"
#include "large_register.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <string>

namespace {

using large_register::application;
using large_register::LargeRegister;
using large_register::largeRegister;
using large_register::resetPeakMemory;
using large_register::statusKb;

// One whole automatic backup of the large register: copy, compress, encrypt, write, prune.
void backupOfALargeRegister(benchmark::State &state)
{
    application();
    LargeRegister &reg = largeRegister();
    const QString folder = reg.dir.filePath(QStringLiteral("respaldos"));
    BackupService service(reg.database.connection(), folder, QByteArray(32, '\x21'), reg.clock, 1);
    double vacuumMs = 0;
    long extraKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // VACUUM INTO refuses a target that already holds data, so the copy left by the previous
        // iteration must go first.
        QFile::remove(reg.dir.filePath(QStringLiteral("solo.db")));
        QElapsedTimer vacuum;
        vacuum.start();
        const QString copy = BackupFiles::sqlString(reg.dir.filePath(QStringLiteral("solo.db")));
        reg.database.connection().exec(("VACUUM INTO " + copy).toStdString());
        // Overwritten each time: the counter reports the last iteration's copy, while extraKb
        // keeps the largest of them.
        vacuumMs = static_cast<double>(vacuum.nsecsElapsed()) / 1e6;
        // Read after the untimed copy, so memory still held from it belongs to the baseline and
        // not to the backup.
        const long before = statusKb("VmRSS");
        resetPeakMemory();
        state.ResumeTiming();
        benchmark::DoNotOptimize(QCoro::waitFor(service.create(BackupReason::automatic)));
        extraKb = std::max(extraKb, statusKb("VmHWM") - before);
    }
    state.counters["vacuum_ms"] = vacuumMs;
    state.counters["extra_MB"] = static_cast<double>(extraKb) / 1024.0;
    // front() needs a list that isn't empty, so this has to stay after the loop that creates the
    // backups.
    state.counters["file_MB"] =
        static_cast<double>(QFileInfo(service.list().front().file).size()) / 1048576.0;
}
BENCHMARK(backupOfALargeRegister)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Listing a folder of 100 backups reads their headers only.
void listingOneHundredBackups(benchmark::State &state)
{
    application();
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::open(dir.filePath(QStringLiteral("caja.db")));
    SystemClock clock;
    const QString folder = dir.filePath(QStringLiteral("respaldos"));
    BackupService service(database.connection(), folder, QByteArray(32, '\x21'), clock, 1000);
    // Made before the loop, so the time reported is that of list() without the writing.
    for (int index = 0; index < 100; ++index) {
        QCoro::waitFor(service.create(BackupReason::manual));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.list());
    }
    state.counters["backups"] = static_cast<double>(service.list().size());
}
BENCHMARK(listingOneHundredBackups)->Unit(benchmark::kMillisecond);

// While a password backup derives its key, a 16 ms frame timer keeps firing: the longest gap
// between two frames is what the cashier would see.
void framesWhileAPasswordIsDerived(benchmark::State &state)
{
    application();
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::open(dir.filePath(QStringLiteral("caja.db")));
    SystemClock clock;
    BackupService service(database.connection(), dir.filePath(QStringLiteral("respaldos")),
                          QByteArray(32, '\x21'), clock, 1000);
    double longestGapMs = 0;
    int frames = 0;
    for (auto _ : state) {
        // Started before the timer, so the first frame's wait counts too. A thread held for 200 ms
        // makes the next tick note at least 200, where an idle one notes about 16.
        QElapsedTimer sinceLast;
        sinceLast.start();
        QTimer frame;
        QObject::connect(&frame, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, static_cast<double>(sinceLast.nsecsElapsed()) / 1e6);
            sinceLast.restart();
            ++frames;
        });
        frame.start(16);
        // The frames fire inside this wait, since waitFor runs the event loop on this thread.
        benchmark::DoNotOptimize(
            QCoro::waitFor(service.create(BackupReason::manual, QStringLiteral("clave"))));
    }
    // A total over the five iterations, not an average.
    state.counters["frames"] = frames;
    state.counters["longest_gap_ms"] = longestGapMs;
}
BENCHMARK(framesWhileAPasswordIsDerived)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
