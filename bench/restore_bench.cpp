#include "data/backup/backup_service.h"
#include "data/backup/restore_reconcile.h"
#include "data/backup/restore_service.h"
#include "data/backup/restore_worker.h"
#include "data/database/app_database.h"
#include "data/pin/pin_hasher.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "large_register.h"
#include "support/sale_payloads.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <utility>

namespace {

using large_register::application;
using large_register::processCpuSeconds;
using large_register::resetPeakMemory;
using large_register::StallWatch;
using large_register::statusKb;

constexpr int backedUpEvents = 200000;
constexpr int laterEvents = 5000;

struct NoPause final : RestorePause
{
    void pause() override {}
    void resume() override {}
};

// Sales of this register, numbered from `first`, straight into the log: what the replay meets.
void recordSales(SQLite::Database &db, int first, int count)
{
    SQLite::Transaction transaction(db);
    SQLite::Statement event(db, "INSERT INTO events (id, type, organization_id, branch_id, register_id, "
                                "user_id, sequence, occurred_at, payload) VALUES (?, 'sale.recorded', 'org', "
                                "'branch', 'register', 'user', ?, '2026-03-01T12:00:00.000Z', ?)");
    for (int n = first; n < first + count; ++n) {
        const std::string receipt = "A-" + std::to_string(100000 + n);
        event.bind(1, "01restore" + std::to_string(1000000 + n));
        event.bind(2, n + 1);
        event.bind(3, salePayload(receipt.c_str(), Json::array({saleLine("p1", "Arroz", 1, 2500)}),
                                  Json::array({salePayment("cash", 2500)}), 2500)
                          .dump());
        event.exec();
        event.reset();
    }
    SQLite::Statement counter(db,
                              "INSERT OR REPLACE INTO receipt_counter (prefix, sequence) VALUES ('A', ?)");
    counter.bind(1, 100000 + first + count - 1);
    counter.exec();
    transaction.commit();
}

// A backup of 200,000 events, then 5,000 sales made since: inspecting it and restoring it over the
// live database, safety backup included.
void restoreOverALiveDatabase(benchmark::State &state)
{
    application();
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::open(dir.filePath(QStringLiteral("caja.db")));
    SQLite::Database &db = database.connection();
    db.exec(
        "INSERT INTO credentials (id, token, organization_id, branch_id, register_id, user_id, "
        "receipt_prefix, pull_cursor) VALUES (1, 'token', 'org', 'branch', 'register', 'user', 'A', '0')");
    recordSales(db, 0, backedUpEvents);
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids(clock, random);
    PinHasher hasher(random, 2);
    BackupService backups(db, dir.filePath(QStringLiteral("respaldos")), QByteArray(32, '\x21'), clock);
    NoPause pause;
    BackupRestore restore(backups, clock, ReplayTools{clock, ids, hasher}, pause);
    const BackupInfo backup = QCoro::waitFor(backups.create(BackupReason::manual));
    recordSales(db, backedUpEvents, laterEvents);
    double inspectMs = 0;
    long extraKb = 0;
    StallWatch::Stall inspectStall;
    StallWatch::Stall restoreStall;
    StallWatch watch;
    for (auto _ : state) {
        const long before = statusKb("VmRSS");
        resetPeakMemory();
        QElapsedTimer inspecting;
        inspecting.start();
        watch.start();
        const RestorePlan plan = QCoro::waitFor(restore.inspect(backup.file));
        inspectStall = watch.stop();
        inspectMs = static_cast<double>(inspecting.nsecsElapsed()) / 1e6;
        watch.start();
        const RestoreReport report = QCoro::waitFor(restore.restore(plan));
        restoreStall = watch.stop();
        extraKb = statusKb("VmHWM") - before;
        if (plan.newerEvents != laterEvents || !report.skipped.isEmpty()) {
            state.SkipWithError("the later sales did not all come back");
        }
    }
    SQLite::Statement count(db, "SELECT COUNT(*) FROM events");
    count.executeStep();
    state.counters["events"] = static_cast<double>(count.getColumn(0).getInt64());
    state.counters["inspect_ms"] = inspectMs;
    state.counters["extra_MB"] = static_cast<double>(extraKb) / 1024.0;
    state.counters["inspectHoldMs"] = static_cast<double>(inspectStall.holdMs);
    state.counters["inspectBusyMs"] = inspectStall.busyMs;
    state.counters["restoreHoldMs"] = static_cast<double>(restoreStall.holdMs);
    state.counters["restoreBusyMs"] = restoreStall.busyMs;
}
BENCHMARK(restoreOverALiveDatabase)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The restore's own step, timed apart from the copies around it: the 5,000 sales made since a
// backup of 200,000 events brought into a copy of the backup and replayed, the live ledgers carried,
// on the worker the restore uses from a copy of the live database taken in slices, with the
// interface thread's longest stall meanwhile, the processor time of every thread, and the copy's
// integrity check and close that the restore runs next.
void reconcilingTheLaterSalesIntoTheBackup(benchmark::State &state)
{
    application();
    QTemporaryDir dir;
    const QString livePath = dir.filePath(QStringLiteral("caja.db"));
    const QString backupPath = dir.filePath(QStringLiteral("respaldo.db"));
    AppDatabase database = AppDatabase::open(livePath);
    SQLite::Database &db = database.connection();
    db.exec(
        "INSERT INTO credentials (id, token, organization_id, branch_id, register_id, user_id, "
        "receipt_prefix, pull_cursor) VALUES (1, 'token', 'org', 'branch', 'register', 'user', 'A', '0')");
    recordSales(db, 0, backedUpEvents);
    db.exec("VACUUM INTO '" + backupPath.toStdString() + "'");
    recordSales(db, backedUpEvents, laterEvents);
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids(clock, random);
    PinHasher hasher(random, 2);
    int replayed = 0;
    StallWatch::Stall stall;
    qint64 reports = 0;
    double snapshotMs = 0;
    double untilCheckMs = 0;
    double checkMs = 0;
    double cpuSeconds = 0;
    double reconcileCpuSeconds = 0;
    StallWatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        const QString copyPath = dir.filePath(QStringLiteral("copia.db"));
        QFile::remove(copyPath);
        QFile::copy(backupPath, copyPath);
        // Opened once before the clock runs, as the earlier figure did: the log was written without
        // its summaries, which the first open of a copy catches up on.
        AppDatabase::open(copyPath).close();
        const QString snapshotPath = dir.filePath(QStringLiteral("vivo.db"));
        QFile::remove(snapshotPath);
        state.ResumeTiming();
        watch.start();
        // The register holds its file alone: the worker reads the copy the restore takes in slices.
        QElapsedTimer copying;
        copying.start();
        const double cpuBefore = processCpuSeconds();
        QCoro::waitFor(RestoreWorker::snapshotInSlices(db, snapshotPath));
        snapshotMs = static_cast<double>(copying.elapsed());
        qint64 checkFromMs = 0;
        double cpuUntilCheck = 0;
        const Reconciled reconciled = QCoro::waitFor(RestoreWorker::reconcileLive(
            copyPath, snapshotPath, clock.now(), clock.now(), ReplayTools{clock, ids, hasher},
            [&reports, &checkFromMs, &copying, &cpuUntilCheck, cpuBefore](const RestoreProgress &progress) {
                ++reports;
                if (progress.phase == RestorePhase::checking) {
                    checkFromMs = copying.elapsed();
                    cpuUntilCheck = processCpuSeconds() - cpuBefore;
                }
            }));
        stall = watch.stop();
        cpuSeconds = processCpuSeconds() - cpuBefore;
        reconcileCpuSeconds = cpuUntilCheck;
        checkMs = static_cast<double>(copying.elapsed() - checkFromMs);
        untilCheckMs = static_cast<double>(checkFromMs);
        // The figure is the reconcile itself, snapshot included, as the earlier figure timed it; the
        // copy's integrity check and close that follow are counted apart.
        state.SetIterationTime(untilCheckMs / 1000.0);
        replayed = reconciled.replay.applied;
        if (!reconciled.replay.skipped.isEmpty()) {
            state.SkipWithError("a later sale was not replayed");
        }
    }
    state.counters["replayed"] = replayed;
    state.counters["interfaceHoldMs"] = static_cast<double>(stall.holdMs);
    state.counters["interfaceBusyMs"] = stall.busyMs;
    state.counters["progressReports"] = static_cast<double>(reports);
    state.counters["snapshotMs"] = snapshotMs;
    // The copy's integrity check and close after the reconcile, and the whole of it.
    state.counters["checkAndCloseMs"] = checkMs;
    state.counters["wholeMs"] = untilCheckMs + checkMs;
    state.counters["processCpuS"] = cpuSeconds;
    state.counters["reconcileCpuS"] = reconcileCpuSeconds;
}
BENCHMARK(reconcilingTheLaterSalesIntoTheBackup)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
