#include "startup/background_tasks.h"

#include "data/database/app_database.h"
#include "domain/base/user_error.h"
#include "platform/host_api.h"
#include "services/backup_scheduler.h"
#include "services/data_location.h"
#include "services/json_file.h"
#include "services/ui_stall_monitor.h"
#include "startup_fixture.h"
#include "support/backup_copy_watch.h"
#include "support/busy_workers.h"
#include "support/fake_timers.h"
#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "telemetry/telemetry_service.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/shell/backups_page.h"
#include "update/update_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class FakeUncaughtErrors final : public UncaughtErrorChannel
{
public:
    Handler setHandler(Handler handler) override { return std::exchange(installed, std::move(handler)); }
    Handler installed;
};

bool hasInterval(const FakeTimerFactory &timers, milliseconds interval)
{
    const auto intervals = timers.activeIntervals();
    return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
}

// The background services over a fixture's folders, wired to the start-up that opens the register
// as the program wires them; `start()` makes that start-up.
struct BackgroundAtStartup
{
    static BackgroundHooks hooksOf(std::unique_ptr<StartupState> &opened)
    {
        BackgroundHooks hooks;
        hooks.openRegister = [&opened]() -> Register * { return opened ? opened->handedOver() : nullptr; };
        return hooks;
    }

    void start()
    {
        StartupDependencies dependencies = fixture.dependencies();
        dependencies.optionalTasks = background.tasks();
        state = std::make_unique<StartupState>(std::move(dependencies));
    }

    StartupFixture fixture;
    FakeTimerFactory timers;
    DataLocation location{fixture.folders};
    std::unique_ptr<StartupState> state;
    BackgroundServices background{BackgroundContext{location, nullptr, fixture.clock, timers},
                                  hooksOf(state)};
};

} // namespace

TEST(BackgroundServices, startInOrderWithoutLettingAFailureStopTheRestAndStopWhenTheRegisterCloses)
{
    StartupFixture fixture;
    FakeTimerFactory timers;
    DataLocation location(fixture.folders);
    std::unique_ptr<StartupState> state;
    BackgroundHooks hooks;
    hooks.openRegister = [&state]() -> Register * { return state ? state->handedOver() : nullptr; };
    hooks.serverBase = [] { return QStringLiteral("https://servidor.ejemplo.com"); };
    hooks.saleInProgress = [&state] { return state && !state->cart().isEmpty(); };
    FakeUncaughtErrors uncaught;
    BackgroundServices background(
        BackgroundContext{location, nullptr, fixture.clock, timers, nullptr, &uncaught}, std::move(hooks));

    QStringList order;
    for (const OptionalStartupTask &task : background.tasks()) {
        order.append(task.key);
    }
    // Telemetry first: the failures of the later services are counted there.
    EXPECT_EQ(order, (QStringList{QStringLiteral("telemetria"), QStringLiteral("respaldos"),
                                  QStringLiteral("monitor-de-bloqueos"), QStringLiteral("actualizaciones")}));

    // With no register open, telemetry has no activity to count and the backups nothing to copy:
    // both fail; the rest still start.
    QStringList reported;
    OptionalStartup runner(
        {}, [&reported](const QString &key, const std::exception_ptr &) { reported.append(key); });
    const QStringList failed = QCoro::waitFor(runner.run(background.tasks()));
    EXPECT_EQ(failed, (QStringList{QStringLiteral("telemetria"), QStringLiteral("respaldos")}));
    EXPECT_EQ(background.backups(), nullptr);
    EXPECT_EQ(reported, failed);
    EXPECT_EQ(background.telemetry(), nullptr);
    ASSERT_NE(background.stallMonitor(), nullptr);
    ASSERT_NE(background.updates(), nullptr);
    // This build has no installer: the service runs, switched off.
    EXPECT_FALSE(background.updates()->isEnabled());
    UiStallMonitor *monitor = background.stallMonitor();

    // Through start-up: the tasks run once the register is open and stop when it closes.
    StartupDependencies dependencies = fixture.dependencies();
    dependencies.optionalTasks = background.tasks();
    state = std::make_unique<StartupState>(std::move(dependencies));
    QCoro::waitFor(state->bootstrap());
    QCoro::waitFor(state->enrolWithoutServer());
    ASSERT_EQ(state->screen(), StartupScreenKind::shell);
    ASSERT_NE(background.telemetry(), nullptr);
    EXPECT_TRUE(hasInterval(timers, seconds(300)));
    EXPECT_TRUE(hasInterval(timers, seconds(3600)));
    EXPECT_NE(background.updates(), nullptr);
    ASSERT_NE(background.backups(), nullptr);
    // The backup of the register's first start ends before the register closes.
    ASSERT_TRUE(waitForTask(background.backups()->runIfDue()).has_value());
    EXPECT_NE(background.closingBackup(), nullptr);
    // Made once for the whole run, however often the register opens.
    EXPECT_EQ(background.stallMonitor(), monitor);

    // With telemetry on, the error hooks count the toolkit's critical messages and errors that
    // escaped an event handler.
    background.telemetry()->setEnabled(true);
    qCritical("QLayout: se intentó añadir un widget dos veces");
    ASSERT_TRUE(static_cast<bool>(uncaught.installed));
    uncaught.installed(std::make_exception_ptr(std::out_of_range("índice")));
    const Json counters =
        readJsonFile(DataLocation::join(location.base(), QStringLiteral("telemetry.json"))).value_or(Json());
    ASSERT_TRUE(counters.contains("days")) << counters.dump();
    const Json errors = counters["days"].begin().value()["errors"];
    EXPECT_EQ(errors.value("error.toolkiterror", 0), 1) << errors.dump();
    EXPECT_EQ(errors.value("error.out_of_range", 0), 1) << errors.dump();

    state->closeRegister();
    EXPECT_EQ(background.telemetry(), nullptr);
    EXPECT_EQ(background.backups(), nullptr);
    EXPECT_EQ(background.closingBackup(), nullptr);
    EXPECT_EQ(background.updates(), nullptr);
    EXPECT_FALSE(hasInterval(timers, seconds(3600)));
    // The stall probe outlives the register.
    EXPECT_EQ(background.stallMonitor(), monitor);
    EXPECT_TRUE(hasInterval(timers, seconds(1)));
}

// A damaged key file keeps the backups from starting; the reason is kept for the "Respaldos"
// page instead of the page disappearing, and the file stays as it was.
TEST(BackgroundServices, aDamagedBackupKeyKeepsItsReasonForTheBackupsPage)
{
    BackgroundAtStartup started;
    StartupFixture &fixture = started.fixture;
    BackgroundServices &background = started.background;
    fixture.writeDataFile(BackupScheduler::keyFileName, "esto no es base64!!");
    fixture.writeRegister(fixture.serverCredentials(QString()));
    started.start();
    std::unique_ptr<StartupState> &state = started.state;
    QCoro::waitFor(state->bootstrap());
    ASSERT_EQ(state->screen(), StartupScreenKind::shell);

    EXPECT_EQ(background.backups(), nullptr);
    ASSERT_TRUE(background.backupsProblem().has_value());
    EXPECT_TRUE(background.backupsProblem()->startsWith(QStringLiteral("La llave de los respaldos")))
        << background.backupsProblem()->toStdString();
    QFile key(fixture.dataFile(BackupScheduler::keyFileName));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_EQ(key.readAll(), QByteArray("esto no es base64!!"));

    // The page says it, at every width.
    std::unique_ptr<QWidget> page(backupsProblemPage(*background.backupsProblem()));
    auto *note = page->findChild<LNote *>(QStringLiteral("backup-problem"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(),
              QStringLiteral("Los respaldos no pueden trabajar: ") + *background.backupsProblem());
    page->show();
    for (const int width : {1280, 800, 500}) {
        page->resize(width, 700);
        QCoreApplication::processEvents();
        saveSheet(*page, QStringLiteral("backups-problem-%1").arg(width));
    }
}

namespace {

// The plain copies and the half-written backups in the backups folder.
QStringList backupLeftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".respaldo-*"), QStringLiteral("*.part")},
                                  QDir::Files | QDir::Hidden);
}

} // namespace

// A backup copies the database on a worker. Every road that closes the register (the end of the
// session, a failed start-up stage, the wipe's end) stops that copy first, whether its worker has not
// begun yet or is half way: the backup fails with its reason, leaves nothing behind, and the database
// opens whole again.
TEST(BackgroundServices, closingTheRegisterStopsABackupUnderWayAndLeavesTheDatabaseWhole)
{
    enum class Road { closeRegister, closeForGood };
    enum class Moment { beforeItsWorkerBegins, whileItCopies };
    struct Row
    {
        const char *name;
        Road road;
        Moment moment;
    };
    const Row rows[] = {{"session end, worker not begun", Road::closeRegister, Moment::beforeItsWorkerBegins},
                        {"session end, half way", Road::closeRegister, Moment::whileItCopies},
                        {"wipe's close, worker not begun", Road::closeForGood, Moment::beforeItsWorkerBegins},
                        {"wipe's close, half way", Road::closeForGood, Moment::whileItCopies}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BackgroundAtStartup started;
        started.start();
        std::unique_ptr<StartupState> &state = started.state;
        BackgroundServices &background = started.background;
        const DataLocation &location = started.location;
        QCoro::waitFor(state->bootstrap());
        QCoro::waitFor(state->enrolWithoutServer());
        ASSERT_NE(background.backups(), nullptr);
        ASSERT_TRUE(waitForTask(background.backups()->runIfDue()).has_value());
        SQLite::Database &connection = state->handedOver()->database().connection();
        // Enough to copy for a good while.
        connection.exec("CREATE TABLE filler (bytes BLOB)");
        connection.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                        "INSERT INTO filler SELECT randomblob(16384) FROM n");
        const QString folder = location.archivo(BackupScheduler::folderName);
        const QString database = state->databasePath();

        std::optional<BusyWorkers> busy;
        if (row.moment == Moment::beforeItsWorkerBegins) {
            busy.emplace();
        }
        QCoro::Task<BackupInfo> creating = background.backups()->service().create(BackupReason::manual);
        if (row.moment == Moment::whileItCopies) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return copyingInto(folder); }, 20000));
        }
        if (row.road == Road::closeRegister) {
            state->closeRegister();
        } else {
            state->closeForGood();
        }
        if (busy) {
            busy->release();
        }
        std::optional<QString> failure;
        try {
            waitForTask(std::move(creating));
        } catch (const UserError &error) {
            failure = error.userMessage();
        }
        ASSERT_TRUE(failure.has_value()) << "the copy was broken off";
        EXPECT_EQ(*failure, QStringLiteral("El respaldo no se hizo: la base de datos de la caja se cerró."));
        EXPECT_EQ(backupLeftovers(folder), QStringList());
        state.reset();
        AppDatabase reopened = AppDatabase::open(database);
        EXPECT_EQ(reopened.connection().execAndGet("PRAGMA integrity_check").getString(), "ok");
        EXPECT_EQ(reopened.connection().execAndGet("SELECT COUNT(*) FROM filler").getInt(), 3000);
    }
}
