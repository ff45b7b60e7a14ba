#include "startup/server_sync_starter.h"

#include "data/backup/file_workers.h"
#include "data/branches/branch_repository.h"
#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/sync/opportunistic_synchronizer.h"
#include "data/sync/sync_connectivity.h"
#include "data/sync/sync_stream_client.h"
#include "services/backup_scheduler.h"
#include "services/data_location.h"
#include "session/register.h"
#include "startup/background_tasks.h"
#include "startup_fixture.h"
#include "support/busy_workers.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/sync_test_register.h"
#include "support/wait_for_task.h"
#include "ui/shell/sale_feed.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString token = QStringLiteral("token-register-a");

// Start-up over the real synchronisation services, talking to the fake server; another register
// of the same branch pushes what this one should receive.
class ServerSyncStarterTest : public ::testing::Test
{
protected:
    ServerSyncStarterTest()
    {
        _server.addToken(token.toStdString(), "register-a");
        StoredCredentials credentials = _fixture.serverCredentials(token);
        credentials.identity = registerIdentity(QStringLiteral("register-a"), QStringLiteral("A1"));
        credentials.serverUrl = _server.base();
        _fixture.writeRegister(credentials);
    }

    std::unique_ptr<StartupState> bootstrapped()
    {
        StartupDependencies dependencies = _fixture.dependencies();
        dependencies.sync = &_starter;
        auto state = std::make_unique<StartupState>(std::move(dependencies));
        QCoro::waitFor(state->bootstrap());
        return state;
    }

    // The other register creates a product and sells it; both reach the server.
    void otherRegisterSells(const QString &productId, const QString &code)
    {
        _other.recordProduct(productId, code);
        _other.recordSale(productId, 1, QStringLiteral("B1-") + code);
        ASSERT_TRUE(waitForTask(_other.queue.sync()));
    }

    // Read straight from the table: the catalogue's cached statements would outlive the
    // connection that the register closes at the end of the test.
    static bool knows(StartupState &state, const QString &productId)
    {
        SQLite::Statement query(state.handedOver()->database().connection(),
                                "SELECT 1 FROM products WHERE id = ?");
        query.bind(1, productId.toStdString());
        return query.executeStep();
    }

    static qint64 scalar(AppDatabase &database, const std::string &sql)
    {
        SQLite::Statement query(database.connection(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : 0;
    }

    enum class BackupMoment { readingItsFolder, sealingItsCopy };

    // The data wipe's close with start-up's backup held at `moment`: nothing touches the database
    // once it is closed, and the backup leaves no file.
    void closeForGoodWhileStartUpsBackup(BackupMoment moment)
    {
        StartupState *opened = nullptr;
        BackgroundHooks hooks;
        hooks.openRegister = [&opened]() -> Register * { return opened ? opened->handedOver() : nullptr; };
        DataLocation location(_fixture.folders);
        BackgroundServices background(BackgroundContext{location, nullptr, _fixture.clock, _timers},
                                      std::move(hooks));
        StartupDependencies dependencies = _fixture.dependencies();
        dependencies.sync = &_starter;
        dependencies.optionalTasks = background.tasks();
        auto state = std::make_unique<StartupState>(std::move(dependencies));
        opened = state.get();
        // Start-up's backup reads its folder on a file worker: held until the moment is set up.
        auto held = std::make_unique<BusyWorkers>(fileWorkers());
        QCoro::waitFor(state->bootstrap());
        ASSERT_EQ(state->screen(), StartupScreenKind::shell);
        ASSERT_NE(background.backups(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return _server.openStreams() == 1 && !background.backups()->isRunning(); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !_starter.synchronizer()->isRunning(); }));
        const QString backups = _fixture.dataFile(QStringLiteral("respaldos"));
        const auto backupCount = [&] {
            return QDir(backups).entryList({QStringLiteral("*.lbk")}, QDir::Files).size();
        };
        const qsizetype backupsBefore = backupCount();
        if (moment == BackupMoment::sealingItsCopy) {
            // The folder is read and the database copied, a batch of the held work at a time; the
            // sealing waits for a worker.
            ASSERT_TRUE(letThroughUntil(held, fileWorkers(), [&] {
                return !QDir(backups).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty();
            }));
        }

        state->closeForGood();
        held.reset();
        EXPECT_FALSE(state->handedOver()->isOpen());
        EXPECT_EQ(_starter.stream(), nullptr);
        EXPECT_EQ(_starter.synchronizer(), nullptr);
        const int pulls = _server.pullRequests();

        // Another register sells (the stream would announce it), every timer falls due, the window
        // closes (the closing backup): nothing reaches the closed database.
        otherRegisterSells(QStringLiteral("p-9"), QStringLiteral("759"));
        for (int minute = 0; minute < 90; ++minute) {
            _timers.advance(std::chrono::minutes(1));
            QCoreApplication::processEvents();
        }
        if (const std::function<QCoro::Task<>()> closing = background.closingBackup()) {
            QCoro::waitFor(closing());
        }
        for (int turn = 0; turn < 50; ++turn) {
            QCoreApplication::processEvents();
        }
        // Whatever the backup had left to do has ended.
        fileWorkers().waitForDone();
        QCoro::waitFor(background.backups()->service().settled());
        EXPECT_EQ(_server.pullRequests(), pulls);
        EXPECT_EQ(backupCount(), backupsBefore);
        EXPECT_EQ(QDir(backups).entryList({QStringLiteral("*.part"), QStringLiteral(".respaldo-*")},
                                          QDir::Files | QDir::Hidden),
                  QStringList());
        EXPECT_FALSE(state->handedOver()->isOpen());
    }

    FakeSyncServer _server;
    SyncTestRegister _other{_server, QStringLiteral("register-b"), QStringLiteral("B1"), 2};
    StartupFixture _fixture;
    FakeTimerFactory _timers;
    ServerSyncStarter _starter{_fixture.clock, _timers, _fixture.random};
};

TEST_F(ServerSyncStarterTest, startUpWithATokenPullsAnotherRegistersSaleAndKeepsTheServerInformed)
{
    otherRegisterSells(QStringLiteral("p-1"), QStringLiteral("750"));

    auto state = bootstrapped();
    ASSERT_EQ(state->screen(), StartupScreenKind::shell);
    ASSERT_FALSE(state->failure().has_value());
    Register &reg = *state->handedOver();
    // The first pass is not awaited by start-up: it runs while the shell is already shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return knows(*state, QStringLiteral("p-1")); }));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return scalar(reg.database(),
                      "SELECT COUNT(*) FROM stock_applied_events WHERE type = 'sale.recorded'")
               == 1;
    }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return _server.openStreams() == 1; }));

    auto headers = _server.lastHeaders(FakeSyncServer::Stage::pull);
    EXPECT_EQ(headers["x-lumaro-version"], "0.6.1");
    EXPECT_EQ(headers["x-lumaro-platform"], "windows");
    EXPECT_EQ(headers["authorization"], "Bearer " + token.toStdString());

    // The register's own sale leaves at once.
    reg.record(EventType::saleRecorded,
               Json{{"receiptNumber", "A1-000001"}, {"lines", Json::array()}, {"total", 0}});
    state->syncNow()();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reg.events().pendingCount() == 0; }));
    EXPECT_EQ(_server.events().size(), 3U);

    // The multi-branch dashboard reaches the server through the register.
    EXPECT_TRUE(reg.branchSales().has_value());

    // Announced changes bring new sales in without waiting for the half-minute pass.
    otherRegisterSells(QStringLiteral("p-2"), QStringLiteral("751"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return knows(*state, QStringLiteral("p-2")); }));
}

TEST_F(ServerSyncStarterTest, aWatchMadeBeforeTheSyncStartsFollowsItsPullsUntilItStops)
{
    otherRegisterSells(QStringLiteral("p-1"), QStringLiteral("750"));
    // The sign-in screen is shown before start-up reaches the server.
    QObject screen;
    std::vector<std::optional<PullProgress>> seen;
    _starter.watchPull(screen, [&seen](std::optional<PullProgress> progress) { seen.push_back(progress); });
    ASSERT_EQ(seen, (std::vector<std::optional<PullProgress>>{std::nullopt}));

    auto state = bootstrapped();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return knows(*state, QStringLiteral("p-1")) && !_starter.synchronizer()->isRunning(); }));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::optional<PullProgress> &progress) {
        return progress && progress->products == 1;
    })) << "the product the other register made came in the count";
    EXPECT_EQ(seen.back(), std::nullopt) << "the pass has ended";

    seen.clear();
    state.reset();
    EXPECT_EQ(seen, (std::vector<std::optional<PullProgress>>{std::nullopt})) << "stopped, nothing runs";
}

// Invoicing turned on at the server reaches the legend a new sale's ticket prints, read when the
// ticket is made, after start-up's own synchronisation; turned off while the register runs, the next
// full pass takes it away (an announced change only brings events).
TEST_F(ServerSyncStarterTest, theInvoicingLegendFollowsTheServerAfterStartUp)
{
    _server.setInvoicingSettings(Json{{"enabled", true}, {"ticketLegend", "Factura con el folio {folio}"}});
    auto state = bootstrapped();
    ASSERT_EQ(state->screen(), StartupScreenKind::shell);
    Register &reg = *state->handedOver();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return invoiceLegendOf(reg) == QStringLiteral("Factura con el folio {folio}"); }));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !_starter.synchronizer()->isRunning(); }));
    _server.setInvoicingSettings(Json{{"enabled", false}, {"ticketLegend", "Factura con el folio {folio}"}});
    _timers.fire(OpportunisticSynchronizer::period);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !invoiceLegendOf(reg).has_value(); }));
}

TEST_F(ServerSyncStarterTest, aReplyArrivingAfterTheRegisterClosedIsDropped)
{
    auto state = bootstrapped();
    ASSERT_EQ(state->screen(), StartupScreenKind::shell);
    const QString databasePath = state->databasePath();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return _server.pullRequests() > 0 && !_starter.synchronizer()->isRunning(); }));

    _server.hang(FakeSyncServer::Stage::pull);
    otherRegisterSells(QStringLiteral("p-9"), QStringLiteral("759"));
    state->syncNow()();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _server.isHolding(); }));

    state.reset();
    EXPECT_EQ(_starter.synchronizer(), nullptr);
    EXPECT_FALSE(_starter.syncNow());
    _server.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_server.isHolding(); }));
    // Whatever the reply brought never reached the closed database.
    AppDatabase reopened = AppDatabase::open(databasePath);
    EXPECT_EQ(scalar(reopened, "SELECT COUNT(*) FROM products WHERE id = 'p-9'"), 0);
}

TEST_F(ServerSyncStarterTest, aDeadServerLeavesTheRegisterUsable)
{
    {
        // A count stored by an earlier session: the offline warning is armed from the start.
        AppDatabase database = AppDatabase::open(_fixture.dataFile(QStringLiteral("caja.db")));
        BranchRepository(database.connection()).saveActiveRegisters(3);
    }
    _server.stop();
    auto state = bootstrapped();
    ASSERT_EQ(state->screen(), StartupScreenKind::shell);
    EXPECT_FALSE(state->failure().has_value());
    EXPECT_EQ(state->stage(), StartupStage::startSync);
    ASSERT_NE(_starter.connectivity(), nullptr);
    EXPECT_EQ(_starter.connectivity()->activeRegisters(), 3);

    Register &reg = *state->handedOver();
    reg.record(EventType::saleRecorded,
               Json{{"receiptNumber", "A1-000001"}, {"lines", Json::array()}, {"total", 0}});
    state->syncNow()();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _starter.connectivity()->unreachableSince().has_value(); }));
    EXPECT_FALSE(_starter.stream()->isConnected());
    EXPECT_EQ(reg.events().pendingCount(), 1);
    // The push's refusal can arrive before the pull's, and the other way round: a sync now asked
    // while that pass still runs is told so and starts nothing, and with the timers held no later
    // pass would come.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !reg.pushSynchronizer().isRunning() && !_starter.synchronizer()->isRunning(); }));

    // The server comes back: the sale leaves at the next pass and nothing was lost.
    _server.start();
    state->syncNow()();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reg.events().pendingCount() == 0; }));
    EXPECT_EQ(_server.events().size(), 1U);
}

TEST_F(ServerSyncStarterTest, anAddressTheRegisterRefusesLeavesItSellingWithTheReasonShown)
{
    StoredCredentials credentials = _fixture.serverCredentials(token);
    credentials.serverUrl = QStringLiteral("http://sync.lumaro.mx");
    _fixture.writeRegister(credentials);

    auto state = bootstrapped();
    ASSERT_EQ(state->screen(), StartupScreenKind::shell);
    EXPECT_FALSE(state->failure().has_value());
    EXPECT_EQ(_starter.stream(), nullptr) << "nothing is opened towards a refused address";

    Register &reg = *state->handedOver();
    reg.record(EventType::saleRecorded,
               Json{{"receiptNumber", "B2-000001"}, {"lines", Json::array()}, {"total", 0}});
    ASSERT_NE(_starter.synchronizer(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_starter.synchronizer()->isRunning(); }));
    const SyncReport report = waitForTask(_starter.synchronizer()->syncNow());
    EXPECT_EQ(report.outcome, SyncOutcome::offline);
    ASSERT_TRUE(report.detail.has_value());
    EXPECT_EQ(*report.detail, QStringLiteral("La dirección del servidor debe empezar con https://."));
    EXPECT_EQ(reg.events().pendingCount(), 1) << "the sale waits for a usable address";
}

TEST_F(ServerSyncStarterTest, withoutAKnownVersionNoExtraHeaderIsSent)
{
    StartupDependencies dependencies = _fixture.dependencies();
    dependencies.sync = &_starter;
    dependencies.appVersion.reset();
    auto state = std::make_unique<StartupState>(std::move(dependencies));
    QCoro::waitFor(state->bootstrap());
    ASSERT_EQ(state->screen(), StartupScreenKind::shell);

    ASSERT_TRUE(QTest::qWaitFor([&] { return _server.pullRequests() > 0; }));
    const auto headers = _server.lastHeaders(FakeSyncServer::Stage::pull);
    EXPECT_EQ(headers.count("authorization"), 1U);
    for (const char *name :
         {"x-lumaro-version", "x-lumaro-platform", "x-lumaro-pending", "x-lumaro-failed"}) {
        EXPECT_EQ(headers.count(name), 0U) << name;
    }
}

} // namespace

// The data wipe's close: with synchronisation, the event stream, the half-minute pass and the
// backups running against a local server, nothing touches the database once it is closed, while
// the wipe's result stays on the screen: no pull, no stream, no scheduled or closing backup.
// Start-up's backup is still reading its folder when the close comes.
TEST_F(ServerSyncStarterTest, theWipesCloseStopsEveryServiceThatHoldsTheDatabaseFirst)
{
    closeForGoodWhileStartUpsBackup(BackupMoment::readingItsFolder);
}

// The same with start-up's backup further on: its copy made, its sealing waiting for a worker. It
// is not sealed after the close.
TEST_F(ServerSyncStarterTest, theWipesCloseLeavesNoFileOfABackupWhoseCopyWasMadeBeforeIt)
{
    closeForGoodWhileStartUpsBackup(BackupMoment::sealingItsCopy);
}
