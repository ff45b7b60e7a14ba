/*
 * Enrols a register again against a fake server that already holds its events, and checks that it
 * opens with that history and carries on its receipt numbering. Each test records events in one
 * database and pushes them over HTTP, then drives a StartupState on a separate fixture through
 * bootstrap and enrol, with bringRegisterHistory wired to the real fetch. The link between the two
 * databases is the identity copied into the new credentials, together with the shared token. One
 * test covers a fetch that works at once, the other a fetch that fails and is retried.
 */
#include "startup/register_history_fetch.h"

#include "data/events/event_store_sqlite.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "data/sync/sync_client_http.h"
#include "session/register.h"
#include "startup_fixture.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/sale_payloads.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QTest>

#include <functional>
#include <gtest/gtest.h>

TEST(StartupHistory, enrollingAgainAgainstAServerThatHoldsTheHistoryOpensTheRegisterWithIt)
{
    FakeSyncServer server;
    server.addToken("token", "register");
    FakeTimerFactory timers;
    // The register's life before its computer was replaced: a sale and its refund.
    TestRegisterDatabase before;
    // A-000041 is the only receipt number in the history, so the numbering expected at the end can
    // come from nowhere else.
    const Event sale = before.record(EventType::saleRecorded,
                                     salePayload("A-000041", Json::array({saleLine("p1", "Arroz", 1, 2500)}),
                                                 Json::array({salePayment("cash", 2500)}), 2500));
    // The refund's payload carries no receipt number, so it must come back as an event without
    // moving the numbering on.
    const Event refund = before.record(EventType::saleRefunded,
                                       Json{{"saleEventId", sale.id().toStdString()}, {"total", 2500}});
    SyncClientHttp pusher(SyncServerAddress::parse(server.base()), QStringLiteral("token"), timers);
    // The push has to finish before the enrolment, or the fetch could find a server with nothing
    // to bring.
    waitForTask(pusher.push({sale, refund}));

    StartupFixture fixture;
    StartupDependencies dependencies = fixture.dependencies();
    // The lambda holds timers and fixture by reference: both are declared before state, so they
    // are destroyed after it.
    dependencies.bringRegisterHistory = [&](StoredCredentials credentials, QString databasePath,
                                            qint64 acceptedMissing) {
        return bringRegisterHistoryFromServer(std::move(credentials), std::move(databasePath),
                                              acceptedMissing, timers, fixture.clock, fixture.random);
    };
    StartupState state(std::move(dependencies));
    QCoro::waitFor(state.bootstrap());
    StoredCredentials credentials = fixture.serverCredentials(QStringLiteral("token"));
    credentials.serverUrl = server.base();
    // Enrols as the same register that recorded the events, not under the fixture's own identity.
    credentials.identity = before.identity;
    QCoro::waitFor(state.enrol(credentials));

    ASSERT_EQ(state.screen(), StartupScreenKind::shell);
    EXPECT_FALSE(state.splashMessage().has_value());
    Register &reg = *state.handedOver();
    // Reads only rows marked as sent, in sequence order, so the comparison below also fails if the
    // refund lands before its sale.
    SQLite::Statement events(reg.database().connection(),
                             "SELECT id FROM events WHERE sent = 1 ORDER BY sequence");
    QStringList ids;
    while (events.executeStep()) {
        ids.append(QString::fromStdString(events.getColumn(0).getString()));
    }
    EXPECT_EQ(ids, (QStringList{sale.id(), refund.id()}));
    EXPECT_EQ(reg.events().pendingCount(), 0) << "the history is not sent back";
    // The highest number brought back is 41, so the next is 42.
    EXPECT_EQ(reg.receipts().next(), QStringLiteral("A-000042"));
}

// A register enrolled again while the server fails (an error or no answer at all) stays closed
// with the reason and a retry: opened without its history it would number its tickets from
// A-000001 again. Once the server answers, the retry opens it with the numbering after its last.
TEST(StartupHistory, aFailedFetchIsShownAndRetriedAndNoTicketIsNumberedUntilItSucceeds)
{
    struct Row
    {
        const char *name;
        std::function<void(FakeSyncServer &)> breakServer;
        std::function<void(FakeSyncServer &)> mendServer;
    };
    const Row rows[] = {
        {"an error 500",
         [](FakeSyncServer &server) {
             // The mending step of this row is empty, so the test counts on this failure being
             // spent before the retry.
             server.failWith(FakeSyncServer::Stage::recover, 500, R"({"error":"base caída"})");
         },
         [](FakeSyncServer &) {}},
        {"a dead server", [](FakeSyncServer &server) { server.stop(); },
         [](FakeSyncServer &server) { server.start(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeSyncServer server;
        server.addToken("token", "register");
        FakeTimerFactory timers;
        TestRegisterDatabase before;
        const Event sale = before.record(
            EventType::saleRecorded, salePayload("A-000041", Json::array({saleLine("p1", "Arroz", 1, 2500)}),
                                                 Json::array({salePayment("cash", 2500)}), 2500));
        SyncClientHttp pusher(SyncServerAddress::parse(server.base()), QStringLiteral("token"), timers);
        waitForTask(pusher.push({sale}));

        StartupFixture fixture;
        StartupDependencies dependencies = fixture.dependencies();
        dependencies.bringRegisterHistory = [&](StoredCredentials credentials, QString databasePath,
                                                qint64 acceptedMissing) {
            return bringRegisterHistoryFromServer(std::move(credentials), std::move(databasePath),
                                                  acceptedMissing, timers, fixture.clock, fixture.random);
        };
        StartupState state(std::move(dependencies));
        QCoro::waitFor(state.bootstrap());
        StoredCredentials credentials = fixture.serverCredentials(QStringLiteral("token"));
        credentials.serverUrl = server.base();
        credentials.identity = before.identity;
        // Broken only now, since the push above needs a working server. The credentials keep the
        // address read earlier, so a restarted server must answer there again.
        row.breakServer(server);
        QCoro::waitFor(state.enrol(credentials));

        ASSERT_EQ(state.screen(), StartupScreenKind::error);
        EXPECT_EQ(state.failure()->stage, StartupStage::bringHistory);
        EXPECT_TRUE(state.failure()->message.startsWith(
            QStringLiteral("No se pudo traer del servidor el historial de esta caja.")));
        EXPECT_FALSE(state.failure()->detail.isEmpty());
        EXPECT_TRUE(state.historyPending());
        // With the fetch failed, no register may be handed over, not even an empty one.
        EXPECT_EQ(state.handedOver(), nullptr) << "no register that could number a ticket";
        EXPECT_TRUE(fixture.sync.calls.isEmpty());

        row.mendServer(server);
        state.retryHistory();
        // The retry is not awaited, so this turns the event loop until the shell shows, for at
        // most 20 seconds. The assertion also guards the use of handedOver() below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.screen() == StartupScreenKind::shell; }, 20000));
        EXPECT_FALSE(state.historyPending());
        EXPECT_EQ(state.handedOver()->receipts().next(), QStringLiteral("A-000042"));
    }
}
