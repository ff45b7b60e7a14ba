#include "exports/business_data_export.h"
#include "large_register.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using large_register::application;
using large_register::LargeRegister;
using large_register::largeRegister;
using large_register::resetPeakMemory;
using large_register::statusKb;

// The export as the screen runs it: the consistent copy on the interface thread in steps, then
// the archive streamed from the copy, which a worker does.
void exportOfALargeRegister(benchmark::State &state)
{
    application();
    LargeRegister &reg = largeRegister();
    const QString copy = reg.dir.filePath(QStringLiteral("exportar.db"));
    const QString zip = reg.dir.filePath(QStringLiteral("lumaro-datos.zip"));
    // The copy runs on the interface thread one step per turn of the event loop: its longest step
    // is the longest stall the cashier could see.
    double longestTurnMs = 0;
    int turns = 0;
    double archiveMs = 0;
    long extraKb = 0;
    for (auto _ : state) {
        QFile::remove(copy);
        QFile::remove(zip);
        QElapsedTimer clock;
        clock.start();
        {
            SQLite::Database target(copy.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            BusinessDataExport::prepareCopy(target);
            SQLite::Backup backup(target, reg.database.connection());
            int result = SQLITE_OK;
            while (result != SQLITE_DONE) {
                clock.restart();
                result = backup.executeStep(BusinessDataExport::copyPagesPerTurn);
                longestTurnMs = std::max(longestTurnMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
                ++turns;
            }
        }
        const long before = statusKb("VmRSS");
        resetPeakMemory();
        clock.restart();
        benchmark::DoNotOptimize(BusinessDataExport::writeArchive(copy, zip, QDateTime::currentDateTime()));
        archiveMs = std::max(archiveMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        extraKb = std::max(extraKb, statusKb("VmHWM") - before);
    }
    state.counters["ui_longest_turn_ms"] = longestTurnMs;
    state.counters["ui_turns"] = turns / static_cast<double>(state.iterations());
    state.counters["worker_archive_ms"] = archiveMs;
    state.counters["extra_MB"] = static_cast<double>(extraKb) / 1024.0;
    state.counters["zip_MB"] = static_cast<double>(QFileInfo(zip).size()) / 1048576.0;
}
BENCHMARK(exportOfALargeRegister)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
