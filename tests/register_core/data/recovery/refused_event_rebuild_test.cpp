#include "data/backup/backup_service.h"
#include "data/backup/restore_types.h"
#include "data/events/event_log.h"
#include "data/pin/pin_hasher.h"
#include "data/recovery/cloud_recovery.h"
#include "data/sync/push_synchronizer.h"
#include "data/sync/sync_client_http.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/sale_payloads.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct StillPause final : RestorePause
{
    void pause() override {}
    void resume() override {}
};

// A register whose server refuses one of its events for good when it goes up.
class RefusalFixture : public ::testing::Test
{
protected:
    RefusalFixture()
    {
        _server.addToken("token", "register");
        _server.start();
    }

    Event sale(const char *receipt, const char *shiftId = nullptr)
    {
        Json payload = salePayload(receipt, Json::array({saleLine("p1", "Arroz", 1, 2500)}),
                                   Json::array({salePayment("cash", 2500)}), 2500);
        if (shiftId != nullptr) {
            payload["shiftId"] = shiftId;
        }
        return _live.record(EventType::saleRecorded, payload);
    }

    // Everything recorded goes up; the server keeps all of it but `refused`.
    void pushRefusing(const Event &refused)
    {
        _server.setRefusal(refused.id().toStdString(), "La venta no cuadra con el catálogo del negocio.");
        EXPECT_TRUE(push(_live.events));
    }

    bool push(EventStoreSqlite &store)
    {
        EventLog log(store, _live.clock, _live.ids);
        SyncClientHttp client(SyncServerAddress::parse(_server.base()), QStringLiteral("token"), _timers);
        PushSynchronizer synchronizer(client, log, _live.clock);
        return waitForTask(synchronizer.sync());
    }

    CloudRecovery recovery()
    {
        const CloudRecoveryTarget target{_server.base(), _live.identity, QStringLiteral("token")};
        return target.recovery(_timers, ReplayTools{_after.clock, _after.ids, _hasher});
    }

    CloudRecoveryReport recoverOverTheWorkingDatabase()
    {
        BackupService backups(_live.db(), _after.dir.filePath(QStringLiteral("respaldos")),
                              QByteArray(32, '\x21'), _live.clock);
        StillPause pause;
        return waitForTask(recoverFromCloud(backups, recovery(), pause, _live.clock, {}));
    }

    static qint64 scalarIn(const QString &path, const std::string &sql)
    {
        SQLite::Database file(path.toStdString(), SQLite::OPEN_READONLY);
        return file.execAndGet(sql).getInt64();
    }

    TestRegisterDatabase _live;
    TestRegisterDatabase _after;
    PinHasher _hasher{_after.random, 2};
    FakeSyncServer _server;
    FakeTimerFactory _timers;
};

// A register that sold three tickets; the server refused the second for good when it went up, so
// it holds the first and the third, and the register keeps the second marked failed.
class RefusedEventRebuildTest : public RefusalFixture
{
protected:
    RefusedEventRebuildTest()
    {
        sale("A-000001");
        const Event second = sale("A-000002");
        sale("A-000003");
        pushRefusing(second);
    }
};

// A shift opened with $500.00, sold two tickets of $25.00 and closed with $550.00 counted; the
// server refused one of those four events.
class RefusedInShiftRebuildTest : public RefusalFixture
{
protected:
    void refuseInShift(std::size_t refused)
    {
        const std::vector<Event> shift{
            _live.record(EventType::shiftOpened, Json{{"shiftId", "s1"},
                                                      {"cashierId", "c1"},
                                                      {"cashierName", "Ana"},
                                                      {"openingFloat", 50000}}),
            sale("A-000001", "s1"), sale("A-000002", "s1"),
            _live.record(EventType::shiftClosed, Json{{"shiftId", "s1"}, {"countedCash", 55000}})};
        pushRefusing(shift.at(refused));
    }

    // The rebuilt shift is closed with the cut the register made.
    void expectTheCutAsMade()
    {
        EXPECT_EQ(_live.scalar("SELECT COUNT(*) FROM shifts WHERE closed_at IS NULL"), 0)
            << "no shift is open";
        EXPECT_EQ(_live.scalar("SELECT expected_cash FROM shifts WHERE id = 's1'"), 55000)
            << "the float and both sales, as the cut counted them";
        EXPECT_EQ(_live.scalar("SELECT difference FROM shifts WHERE id = 's1'"), 0);
    }
};

} // namespace

TEST_F(RefusedEventRebuildTest, theServerHoldsALogWithTheRefusedNumberMissing)
{
    EXPECT_EQ(_live.scalar("SELECT COUNT(*) FROM events WHERE sent = 1"), 2);
    EXPECT_EQ(_live.scalar("SELECT sequence FROM events WHERE failed = 1"), 2);
    EXPECT_EQ(_server.events().size(), 2u);
}

// Over the working database the refused sale is still there: the log is whole with it. It keeps
// the server's refusal and its reason, so the next sync does not send it again to be refused again.
TEST_F(RefusedEventRebuildTest, fromBackupsTheWorkingDatabaseFillsTheNumberTheServerRefused)
{
    const CloudRecoveryReport report = recoverOverTheWorkingDatabase();

    EXPECT_EQ(report.events, 2);
    EXPECT_EQ(report.kept, 1);
    EXPECT_EQ(report.keptRefused, 1) << "the kept sale is the one the server refused";
    EXPECT_EQ(report.missing, 0);
    SQLite::Statement log(_live.db(),
                          "SELECT group_concat(sequence || ':' || sent || ':' || failed, ' ') FROM"
                          " (SELECT sequence, sent, failed FROM events ORDER BY sequence)");
    ASSERT_TRUE(log.executeStep());
    EXPECT_EQ(log.getColumn(0).getString(), "1:1:0 2:0:1 3:1:0") << "sequence:sent:failed";
    SQLite::Statement refusal(_live.db(),
                              "SELECT failed_reason, failed_contract FROM events WHERE sequence = 2");
    ASSERT_TRUE(refusal.executeStep());
    EXPECT_EQ(refusal.getColumn(0).getString(), "La venta no cuadra con el catálogo del negocio.");
    EXPECT_EQ(refusal.getColumn(1).getString(), _live.events.contractVersion().toStdString())
        << "a newer event contract still revives it";
    EXPECT_EQ(report.receiptCounters.front(), std::make_pair(QStringLiteral("A"), qint64{3}))
        << "nothing was lost, so the numbering only continues";

    // The next sync, by the register that starts on the rebuilt database.
    const int pushes = _server.pushRequests();
    EventStoreSqlite store(_live.database, _live.clock);
    push(store);
    EXPECT_EQ(_server.pushRequests(), pushes) << "the refused sale went up again";
    EXPECT_EQ(store.failedCount(), 1);
}

// Without the database nothing can fill the number: the owner hears how many operations are
// missing and why, and only on their word is the register rebuilt without them, its receipts
// numbered past a margin so that the refused sale's number, or any the lost file used, never
// comes again.
TEST_F(RefusedEventRebuildTest, withTheDatabaseLostTheHoleIsToldAndRebuiltOnlyOnTheOwnersWord)
{
    const QString path = _after.dir.filePath(QStringLiteral("caja.db.perdida"));
    try {
        waitForTask(recoverDatabaseFileFromCloud(path, recovery(), _after.clock));
        ADD_FAILURE() << "a log with a hole was taken for the whole";
    } catch (const CloudRecoveryException &error) {
        EXPECT_EQ(error.missingOperations(), 1);
        EXPECT_EQ(error.userMessage(),
                  QStringLiteral("Al historial del servidor le falta 1 de las 3 operaciones de esta caja. "
                                 "Puede ser una que el servidor rechazó cuando se subió: esa ya no va a "
                                 "llegar."));
        EXPECT_FALSE(error.userMessage().contains(QStringLiteral("intenta"))) << "trying again cannot help";
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QDir(_after.dir.path()).entryList({QStringLiteral("caja.db.perdida*")}), QStringList());

    CloudRecovery accepted = recovery();
    accepted.acceptMissing(1);
    const CloudRecoveryReport report =
        waitForTask(recoverDatabaseFileFromCloud(path, std::move(accepted), _after.clock));

    EXPECT_EQ(report.events, 2);
    EXPECT_EQ(report.missing, 1);
    EXPECT_EQ(scalarIn(path, "SELECT COUNT(*) FROM events"), 2);
    EXPECT_EQ(scalarIn(path, "SELECT value FROM sequence_counter"), 3) << "the next event follows the last";
    // Three receipts known, moved ahead by the smallest margin a restore over an unreadable
    // database takes.
    EXPECT_EQ(report.receiptCounters.front(), std::make_pair(QStringLiteral("A"), qint64{503}));
    EXPECT_EQ(scalarIn(path, "SELECT sequence FROM receipt_counter WHERE prefix = 'A'"), 503);
}

// The owner's word covers the holes they were told of, not more.
TEST_F(RefusedEventRebuildTest, theOwnersWordCoversNoMoreHolesThanTheyWereTold)
{
    const QString path = _after.dir.filePath(QStringLiteral("caja.db.perdida"));
    Json second = _server.events().back();
    second["id"] = "01third0000000000000000000";
    second["sequence"] = 5;
    second["payload"]["receiptNumber"] = "A-000005";
    _server.addEvent(second);

    CloudRecovery accepted = recovery();
    accepted.acceptMissing(1);
    try {
        waitForTask(recoverDatabaseFileFromCloud(path, std::move(accepted), _after.clock));
        ADD_FAILURE() << "two holes passed on a word for one";
    } catch (const CloudRecoveryException &error) {
        EXPECT_EQ(error.missingOperations(), 2);
        EXPECT_TRUE(error.userMessage().startsWith(
            QStringLiteral("Al historial del servidor le faltan 2 de las 5 operaciones de esta caja. Pueden "
                           "ser operaciones que el servidor rechazó")))
            << error.userMessage().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A refused event is kept from the working database and takes its place in the log again, before
// the close that followed it: a refused opening does not leave the shift open after its close, and
// a refused sale counts in the cut it was counted in.
TEST_F(RefusedInShiftRebuildTest, aKeptOpeningDoesNotReopenTheShiftItsCloseEnded)
{
    refuseInShift(0);

    EXPECT_EQ(recoverOverTheWorkingDatabase().kept, 1);
    expectTheCutAsMade();
}

TEST_F(RefusedInShiftRebuildTest, aKeptSaleCountsInTheCutThatCountedIt)
{
    refuseInShift(1);

    EXPECT_EQ(recoverOverTheWorkingDatabase().kept, 1);
    expectTheCutAsMade();
}
