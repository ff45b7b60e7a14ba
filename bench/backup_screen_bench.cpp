/*
 * Times opening the backup screen over a folder of 100 backups. HundredBackups holds the database,
 * the scheduler with its service and the wipe service that the screen is given, and one fixture
 * serves the run, so making the backups stays out of the timing. Each iteration then builds a new
 * screen on it, draws it and destroys it.
 */
#include "data/backup/backup_service.h"
#include "data/database/app_database.h"
#include "domain/base/clock.h"
#include "net/timer_factory.h"
#include "platform/platform_folders.h"
#include "services/backup_scheduler.h"
#include "services/data_location.h"
#include "services/data_wipe_service.h"
#include "ui/backups/backup_screen.h"
#include "widget_bench_application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

namespace {

// Answers with no folder, so the DataLocation built on it isn't pointed at the folders of the
// machine running the benchmark.
class NoFolders final : public PlatformFolders
{
public:
    QString applicationSupport() const override { return {}; }
    QString documents() const override { return {}; }
};

// A register with 100 backups kept, made once for the run.
struct HundredBackups
{
    // Members are built in the order they are declared, whatever this list says: the folder, clock
    // and timers come before the database and the scheduler that use them.
    HundredBackups()
        : database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , settings(keepAHundred(dir.filePath(QStringLiteral("r"))))
        , scheduler(std::make_unique<BackupService>(database.connection(), dir.filePath(QStringLiteral("r")),
                                                    QByteArray(32, '\x21'), clock, 1000),
                    settings, clock, timers)
    {
        for (int index = 0; index < 100; ++index) {
            QCoro::waitFor(scheduler.service().create(BackupReason::manual));
        }
    }

    // Past the choices the screen offers, as a settings file edited by hand may say.
    static QString keepAHundred(const QString &folder)
    {
        // QFile doesn't create missing folders, so the folder must exist before open(). Returning
        // destroys the file object, which flushes and closes it before the scheduler gets the
        // path.
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/ajustes.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(R"({"keep": 100})");
        return path;
    }

    QTemporaryDir dir;
    SystemClock clock;
    QtTimerFactory timers;
    AppDatabase database;
    QString settings;
    BackupScheduler scheduler;
    NoFolders folders;
    DataLocation location{folders};
    SystemWipeFiles files;
    DataWipeService wipe{location, files};
};

// The screen built, listed (100 headers read) and drawn once, as opening it does.
void backupScreenWithOneHundredRows(benchmark::State &state)
{
    HundredBackups &fixture = keptForTheRun<HundredBackups>();
    for (auto _ : state) {
        BackupScreen screen({.scheduler = fixture.scheduler, .wipe = fixture.wipe, .clock = fixture.clock});
        // A fixed size keeps the number of pixels drawn the same from run to run.
        screen.resize(1280, 800);
        benchmark::DoNotOptimize(screen.grab());
    }
    state.counters["rows"] = static_cast<double>(fixture.scheduler.service().list().size());
}
BENCHMARK(backupScreenWithOneHundredRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
