#include "data/database/app_database.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "data/pin/pin_hasher.h"
#include "data/recovery/cloud_recovery.h"
#include "data/sync/sync_client_http.h"
#include "domain/base/errors.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/sale_payloads.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The register as it was before its computer was replaced: two sales and a refund on the server,
// beside a product saved by another register of the business.
class CloudHistoryTest : public ::testing::Test
{
protected:
    CloudHistoryTest()
    {
        _server.addToken("token", "register");
        _server.start();
        std::vector<Event> history;
        history.push_back(_before.record(
            EventType::saleRecorded, salePayload("A-000001", Json::array({saleLine("p1", "Arroz", 1, 2500)}),
                                                 Json::array({salePayment("cash", 2500)}), 2500)));
        history.push_back(_before.record(
            EventType::saleRecorded, salePayload("A-000002", Json::array({saleLine("p1", "Arroz", 2, 2500)}),
                                                 Json::array({salePayment("cash", 5000)}), 5000)));
        history.push_back(
            _before.record(EventType::saleRefunded,
                           Json{{"saleEventId", history.front().id().toStdString()}, {"total", 2500}}));
        waitForTask(client().push(history));
        _server.addEvent(Json{{"id", "01other000000000000000000000"},
                              {"type", "product.saved"},
                              {"organizationId", "org"},
                              {"branchId", "branch"},
                              {"registerId", "other"},
                              {"userId", "user"},
                              {"source", "register"},
                              {"sequence", 7},
                              {"occurredAt", "2025-03-07T18:00:00.000Z"},
                              {"payload", {{"id", "p1"}}}});
    }

    SyncClientHttp client()
    {
        return SyncClientHttp(SyncServerAddress::parse(_server.base()), QStringLiteral("token"), _timers);
    }

    // How many server events the file got; 0 when it was left alone.
    qint64 bring()
    {
        const CloudRecoveryTarget target{_server.base(), _before.identity, QStringLiteral("token")};
        const std::optional<CloudRecoveryReport> report = waitForTask(bringHistoryFromCloud(
            path(), target.recovery(_timers, ReplayTools{_after.clock, _after.ids, _hasher}), _after.clock));
        return report ? report->events : 0;
    }

    QByteArray bytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString path() const { return _after.dir.filePath(QStringLiteral("nueva.db")); }

    qint64 scalar(const std::string &sql)
    {
        AppDatabase database = AppDatabase::open(path());
        SQLite::Statement query(database.connection(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    FakeSyncServer _server;
    FakeTimerFactory _timers;
    TestRegisterDatabase _before;
    TestRegisterDatabase _after;
    PinHasher _hasher{_after.random, 2};
};

} // namespace

TEST_F(CloudHistoryTest, aNewFileGetsTheRegistersOwnEventsAcknowledgedAndNumbersThatContinue)
{
    EXPECT_EQ(bring(), 4) << "the own three and the other register's product";

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE sent = 1 AND register_id = 'register'"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events"), 3) << "another register's events are not this one's log";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.refunded'"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM si_history WHERE type = 'sale.recorded'"), 2);
    EXPECT_GE(scalar("SELECT value FROM sequence_counter WHERE id = 1"), 3);
    AppDatabase database = AppDatabase::open(path());
    EXPECT_EQ(ReceiptCounterSqlite::open(database.connection(), QStringLiteral("A")).next(),
              QStringLiteral("A-000003"));
}

TEST_F(CloudHistoryTest, aFileWithAHistoryOrUnreadableIsLeftAloneWithoutAskingTheServer)
{
    struct Row
    {
        const char *name;
        std::function<void()> prepare;
        qint64 events;
    };
    const Row rows[] = {
        {"own events already there",
         [&] {
             AppDatabase database = AppDatabase::open(path());
             database.connection().exec(
                 "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, sequence,"
                 " occurred_at, payload) VALUES ('e1', 'shift.opened', 'org', 'branch', 'register', 'user', "
                 "1,"
                 " '2025-03-07T18:04:05.120Z', '{}')");
         },
         1},
        {"damaged file",
         [&] {
             QFile file(path());
             file.open(QIODevice::WriteOnly);
             file.write(QByteArray(4096, 'x'));
         },
         -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path());
        row.prepare();
        const QByteArray before = bytes();
        const int asked = _server.recoverRequests();

        EXPECT_EQ(bring(), 0);

        EXPECT_EQ(_server.recoverRequests(), asked) << "nothing is downloaded";
        if (row.events < 0) {
            EXPECT_EQ(bytes(), before);
        } else {
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM events"), row.events);
        }
    }
}

TEST_F(CloudHistoryTest, aServerThatFailsOrServesAnotherBusinessLeavesTheFileAsItWas)
{
    struct Row
    {
        const char *name;
        std::function<void()> prepare;
        const char *message;
    };
    const Row rows[] = {
        {"server error", [&] { _server.failWith(FakeSyncServer::Stage::recover, 500, "{}"); }, "{}"},
        {"another business",
         [&] {
             Json foreign = _server.events().front();
             foreign["id"] = "01foreign00000000000000000";
             foreign["organizationId"] = "otro";
             _server.addEvent(foreign);
         },
         "El servidor entregó datos de otro negocio. No se recupera nada."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path());
        AppDatabase::open(path()).close();
        const QByteArray before = bytes();
        row.prepare();
        try {
            bring();
            ADD_FAILURE() << "brought a history";
        } catch (const UserError &error) {
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(row.message));
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_TRUE(QDir(_after.dir.path()).entryList({QStringLiteral("*.nube-*")}).isEmpty());
    }
}

TEST(CloudHistory, aServerWithNothingForTheBusinessLeavesTheFileUntouched)
{
    FakeSyncServer server;
    server.addToken("token", "register");
    server.start();
    FakeTimerFactory timers;
    TestRegisterDatabase before;
    TestRegisterDatabase after;
    PinHasher hasher{after.random, 2};
    const CloudRecoveryTarget target{server.base(), before.identity, QStringLiteral("token")};
    const auto bring = [&](const QString &path) {
        return waitForTask(bringHistoryFromCloud(
            path, target.recovery(timers, ReplayTools{after.clock, after.ids, hasher}), after.clock));
    };

    const QString missing = after.dir.filePath(QStringLiteral("falta.db"));
    EXPECT_FALSE(bring(missing).has_value());
    EXPECT_FALSE(QFile::exists(missing)) << "no empty database is made in its place";

    const QString empty = after.dir.filePath(QStringLiteral("vacia.db"));
    {
        AppDatabase database = AppDatabase::open(empty);
        database.connection().exec("INSERT INTO cashiers (id, name, pin_hash, created_at) "
                                   "VALUES ('c1', 'Ana', 'x', '2026-03-01T00:00:00.000Z')");
    }
    const QByteArray was = [&] {
        QFile file(empty);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_FALSE(bring(empty).has_value());
    QFile file(empty);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), was);
    EXPECT_EQ(server.recoverRequests(), 2) << "both asked the server";
    EXPECT_TRUE(QDir(after.dir.path()).entryList({QStringLiteral("*.nube-*")}).isEmpty())
        << "no rebuilt file is left behind";
}
