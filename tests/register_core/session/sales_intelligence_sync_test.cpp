/*
 * Runs whole exchanges between a register and a fake server: settings come down, the branch
 * history is paged in, and training rows of finished days go up. A test seeds the event log and
 * the server, calls run(), then reads the outcome from the requests the server noted, the si_state
 * entries and the si_history rows. Each run() builds a new client, so what carries over between
 * runs, such as the history cursor and the day already shared, lives in the database. Days are cut
 * at local midnight, so the time zone must be set before anything else.
 */
#include "data/intelligence/sales_intelligence_sync.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/local_zone.h"
#include "support/shop_register.h"
#include "support/sql_scalar.h"
#include "support/test_events.h"
#include "support/wait_for_task.h"

#include <QTimer>

#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace {

constexpr const char *exchangeToken = "exchangeToken-caja";
constexpr const char *historyPath = "/sync/intelligence/history";
constexpr const char *trainingPath = "/sync/intelligence/training";

Timestamp exchangeTime(const char *iso)
{
    return Timestamp::parseIso(QString::fromLatin1(iso));
}

// A register of branch "b1" (this one is "r1") talking to its server.
struct ExchangeTest : ::testing::Test
{
    // A page size of 3 makes a history of four events need two requests. 18:00 UTC is noon in
    // Mexico City, so sales from 06:00 UTC on belong to today and are not shared yet.
    ExchangeTest()
    {
        server.addToken(exchangeToken, "r1");
        server.setPageSize(3);
        shop.clock.set(exchangeTime("2024-03-12T18:00:00Z"));
    }

    SalesIntelligenceStore &store() { return shop.reg->intelligence(); }
    SQLite::Database &db() { return shop.reg->database().connection(); }

    // The identity names the same register the token was added for. By it the exchange keeps
    // events of other registers of b1 and leaves out r1's own.
    std::unique_ptr<SalesIntelligenceSync> client()
    {
        return std::make_unique<SalesIntelligenceSync>(
            store(), SyncServerAddress::parse(server.base()), QString::fromLatin1(exchangeToken), timers,
            SiOwnIdentity{QStringLiteral("b1"), QStringLiteral("r1")});
    }

    // The client stays in a local until waitForTask returns, because the task runs on it. The
    // clock's instant is handed over as local time, from which the start of today is taken.
    SiExchangeReport run()
    {
        const auto sync = client();
        return waitForTask(sync->run(shop.clock.now().toDateTime().toLocalTime()));
    }

    // A sale this register recorded, as its event log keeps it; `payload` is stored as written.
    void recordSale(const std::string &occurredAt, const std::string &payload)
    {
        SQLite::Statement insert(db(),
                                 "INSERT INTO events (id, type, organization_id, branch_id, register_id,"
                                 " user_id, sequence, occurred_at, payload)"
                                 " VALUES (?, 'sale.recorded', 'org', 'b1', 'r1', 'u', ?, ?, ?)");
        // Counting up before binding makes the first sale "venta-1" with sequence 1. Both
        // overloads share the counter, so ids and sequences stay distinct within a test.
        ++sales;
        insert.bind(1, "venta-" + std::to_string(sales));
        insert.bind(2, static_cast<int64_t>(sales));
        insert.bind(3, occurredAt);
        insert.bind(4, payload);
        insert.exec();
    }

    // Wraps the lines in a well-formed payload. A std::string argument picks the other overload,
    // which is how a test stores text that is no JSON at all.
    void recordSale(const std::string &occurredAt, const Json &lines)
    {
        recordSale(occurredAt, Json{{"lines", lines}}.dump());
    }

    // A key that is not stored reads as null here, so expectations write Json() for a deleted
    // entry. Tests that need to know that nothing was stored ask readState() itself.
    Json state(const char *key) { return store().readState(key).value_or(Json()); }

    // The branch's history as one page of 250 events, "h0" to "h249".
    void serveOnePageOf250()
    {
        std::vector<Json> history;
        for (int index = 0; index < 250; ++index) {
            history.push_back(historyEvent(("h" + std::to_string(index)).c_str(), "b1", "r2"));
        }
        server.setPageSize(250);
        server.setHistory(history);
    }

    // Builds a real event and then overwrites its id, because the ids serve as paging cursors and
    // the tests must be able to name them.
    Json historyEvent(const char *id, const char *branch, const char *registerId)
    {
        Event event = events.makeAs(QString::fromLatin1(branch), QString::fromLatin1(registerId),
                                    EventType::saleRecorded, Json{{"lines", Json::array()}},
                                    exchangeTime("2024-03-11T15:00:00Z"));
        Json json = event.toJson();
        json["id"] = id;
        return json;
    }

    // Declared first so that the zone is set before the shop and the server are built, and is the
    // last member to go.
    LocalZone zone{"America/Mexico_City"};
    ShopRegister shop;
    FakeSyncServer server;
    FakeTimerFactory timers;
    TestEvents events{QStringLiteral("b1"), QStringLiteral("r2")};
    qint64 sales = 0;
};

Json trainingLine(const char *productId, double quantity)
{
    return Json{{"productId", productId}, {"quantity", quantity}};
}

} // namespace

TEST_F(ExchangeTest, trainingRowsGroupUnitsByCategoryLocalHourAndDay)
{
    // Mexico City is UTC−6 in March 2024.
    recordSale("2024-03-07T16:10:00.000Z", Json::array({trainingLine("p-leche", 2)}));
    // 16:10 and 16:50 UTC both fall in local hour 10 of Thursday the 7th, so the milk adds up to 2
    // + 1.5 = 3.5 units. The line without a productId counts under "general".
    recordSale("2024-03-07T16:50:00.000Z",
               Json::array({trainingLine("p-leche", 1.5), Json{{"quantity", 1}}}));
    // 05:59 UTC is still 23:59 on Thursday, and two minutes later it is 00:01 on Friday: hour,
    // weekday and day must all come from the same local time. The unknown product also falls under
    // "general".
    recordSale("2024-03-08T05:59:00.000Z", Json::array({trainingLine("p-leche", 1)}));
    recordSale("2024-03-08T06:01:00.000Z", Json::array({trainingLine("p-desconocido", 4)}));
    recordSale("2024-03-10T18:00:00.000Z", Json::array({trainingLine("p-leche", 1)}));
    recordSale("2024-03-09T18:00:00.000Z", Json::array({trainingLine("p-leche", 1)}));
    // Older than the start passed to trainingRows, 2 March, so its nine units must show up in no
    // row.
    recordSale("2024-03-01T18:00:00.000Z", Json::array({trainingLine("p-leche", 9)}));

    const SiTrainingRows built = store().trainingRows(exchangeTime("2024-03-02T00:00:00Z"));

    const auto row = [](const char *category, int hour, int weekday, double units, const char *day) {
        return Json{
            {"category", category}, {"hour", hour}, {"weekday", weekday}, {"units", units}, {"day", day}};
    };
    // Groups come out in the order they first appear in the log, not by date: the sale of the 10th
    // was recorded before the one of the 9th. Weekdays count from Sunday as 0, so Thursday is 4
    // and Saturday 6.
    const std::vector<Json> expected{
        row("lacteos", 10, 4, 3.5, "2024-03-07"), row("general", 10, 4, 1.0, "2024-03-07"),
        row("lacteos", 23, 4, 1.0, "2024-03-07"), row("general", 0, 5, 4.0, "2024-03-08"),
        row("lacteos", 12, 0, 1.0, "2024-03-10"), row("lacteos", 12, 6, 1.0, "2024-03-09")};
    EXPECT_EQ(Json(built.rows), Json(expected));
    EXPECT_EQ(built.skipped, 0);
}

TEST_F(ExchangeTest, anUnreadableSaleIsSkippedAndCountedWhileTheOthersGoOn)
{
    // The explicit std::string selects the overload that stores the payload untouched. This one is
    // valid JSON but no object, the next one is no JSON.
    recordSale("2024-03-07T16:10:00.000Z", std::string("[1, 2]"));
    recordSale("2024-03-07T16:20:00.000Z", std::string("{no es json"));
    recordSale("2024-03-07T16:30:00.000Z", Json::array({trainingLine("p-leche", 2)}));
    recordSale("ayer por la tarde", Json::array({trainingLine("p-leche", 5)}));
    recordSale("2024-03-07T16:40:00.000Z", Json{{"lines", "ninguna"}}.dump());

    const SiTrainingRows built = store().trainingRows(Timestamp::fromMicros(0));

    ASSERT_EQ(built.rows.size(), 1u);
    EXPECT_EQ(built.rows[0]["units"], Json(2.0));
    // Four of the five sales add no row, yet three are counted, so this number is not simply the
    // count of sales without rows.
    EXPECT_EQ(built.skipped, 3);

    // The exchange shares what reads and marks the day all the same.
    const SiExchangeReport report = run();
    EXPECT_EQ(report.skippedSales, 3);
    ASSERT_EQ(server.intelligenceBodies(trainingPath).size(), 1u);
    // The mark is the start of today in local time, 00:00 on the 12th at UTC−6. Skipped sales do
    // not hold it back.
    EXPECT_EQ(state("training"), (Json{{"until", "2024-03-12T06:00:00.000Z"}}));
}

TEST_F(ExchangeTest, theServerSettingsReplaceOnlyWhatTheAnswerCarries)
{
    const Json access{{"shareAnonymousData", false}};
    const Json network{{"version", 2}, {"profile", Json::object()}};
    const Json zone{{"prices", Json::object()}};
    const Json start{{"rates", Json::object()}};
    struct Row
    {
        const char *name;
        int status;
        Json reply;
        Json access, network, zone, zoneStart;
    };
    const Json newer{{"version", 3}, {"nuevo", true}};
    const Row rows[] = {
        {"null zone deletes the zone only", 200, Json{{"zone", nullptr}}, access, network, Json(), start},
        {"null zone start deletes it only", 200, Json{{"zoneStart", nullptr}}, access, network, zone, Json()},
        {"equal network version ignored", 200, Json{{"network", {{"version", 2}, {"nuevo", true}}}}, access,
         network, zone, start},
        {"higher network version kept", 200, Json{{"network", newer}}, access, newer, zone, start},
        {"null access and network change nothing", 200, Json{{"access", nullptr}, {"network", nullptr}},
         access, network, zone, start},
        {"new access and zone stored", 200,
         Json{{"access", {{"shareAnonymousData", true}}}, {"zone", {{"a", 1}}}},
         Json{{"shareAnonymousData", true}}, network, Json{{"a", 1}}, start},
        {"a failed answer stores nothing", 500, Json{{"zone", nullptr}}, access, network, zone, start},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        store().saveAccess(access);
        // The case with version 3 leaves that version stored. Removing the entry lets the next
        // case begin at version 2 whatever saveNetwork does with a lower number.
        SQLite::Statement reset(db(), "DELETE FROM si_state WHERE key = 'network'");
        reset.exec();
        store().saveNetwork(network);
        store().saveZone(zone);
        store().saveZoneStart(start);
        server.setIntelligence(row.reply);
        // The failing case still carries a null zone in its body, so a zone that survives shows
        // that the status decides before the body is used.
        if (row.status != 200) {
            server.failIntelligence("/sync/intelligence", row.status);
        }

        run();

        EXPECT_EQ(state("access"), row.access);
        EXPECT_EQ(state("network"), row.network);
        EXPECT_EQ(state("zone"), row.zone);
        EXPECT_EQ(state("zoneStart"), row.zoneStart);
    }
}

TEST_F(ExchangeTest, theBackfillPagesTheBranchHistoryUntilTheServerIsDone)
{
    // With three events to a page, the first request brings h1 to h3 and the second, asked after
    // h3, brings h4 and the end.
    server.setHistory({historyEvent("h1", "b1", "r2"), historyEvent("h2", "b1", "r3"),
                       historyEvent("h3", "b1", "r2"), historyEvent("h4", "b1", "r2")});

    run();

    std::vector<std::string> asked;
    for (const auto &request : server.intelligenceRequests()) {
        if (request.target.starts_with(historyPath)) {
            asked.push_back(request.target);
        }
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"/sync/intelligence/history?after=",
                                               "/sync/intelligence/history?after=h3"}));
    EXPECT_EQ(scalar(db(), "SELECT count(*) FROM si_history"), 4);
    EXPECT_EQ(state("branch_backfill"), (Json{{"after", "h4"}, {"done", true}}));

    // Done is final: later runs never ask again.
    run();
    EXPECT_EQ(server.intelligenceBodies("/sync/intelligence/history?after=h4").size(), 0u);

    // An empty last page keeps the cursor and ends the paging.
    store().applyBackfillPage({}, QStringLiteral("b1"), QStringLiteral("r1"),
                              Json{{"after", "h4"}, {"done", false}});
    run();
    EXPECT_EQ(server.intelligenceBodies("/sync/intelligence/history?after=h4").size(), 1u);
    EXPECT_EQ(state("branch_backfill"), (Json{{"after", "h4"}, {"done", true}}));
}

// A long page is stored a share at a time with the event loop's turn between two; the cursor moves
// with the last share only.
TEST_F(ExchangeTest, theBackfillStoresALongPageAShareAtATimeBetweenTurnsOfTheEventLoop)
{
    serveOnePageOf250();
    // The timer fires far more often than the table changes; a set keeps each pair of row count
    // and cursor once.
    std::set<std::pair<qint64, std::string>> seenAtATurn;
    QTimer turns;
    turns.setInterval(0);
    // A zero interval fires on every turn of the event loop, so the slot sees the database as it
    // stands between two shares.
    QObject::connect(&turns, &QTimer::timeout, [&] {
        seenAtATurn.emplace(scalar(db(), "SELECT count(*) FROM si_history"),
                            dumpJson(state("branch_backfill")));
    });
    turns.start();

    run();

    EXPECT_EQ(scalar(db(), "SELECT count(*) FROM si_history"), 250);
    EXPECT_EQ(state("branch_backfill"), (Json{{"after", "h249"}, {"done", true}}));
    // Shares hold 50 events. With 50 or 200 of the 250 stored the cursor is still unset, so an
    // exchange cut short there would ask for the whole page again.
    EXPECT_TRUE(seenAtATurn.contains({50, "null"}));
    EXPECT_TRUE(seenAtATurn.contains({200, "null"}));
}

// The register may close and go away in a turn between two shares: nothing is stored after it.
TEST_F(ExchangeTest, theBackfillStopsWhenTheRegisterGoesAwayBetweenTwoShares)
{
    serveOnePageOf250();
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        // The slot keeps firing after the reset, and db() goes through shop.reg, so the pointer is
        // tested first. The first turn that finds rows is the one after the first share.
        if (shop.reg && scalar(db(), "SELECT count(*) FROM si_history") > 0) {
            shop.reg.reset();
        }
    });
    turns.start();

    run();

    EXPECT_EQ(shop.reg, nullptr);
    // The register and its connection are gone, so the rows are counted through a new connection
    // to the file.
    SQLite::Database file(shop.dir.filePath(QStringLiteral("caja.db")).toStdString());
    EXPECT_EQ(scalar(file, "SELECT count(*) FROM si_history"), 50);
}

TEST_F(ExchangeTest, theBackfillStoresOnlyReadableEventsOfOtherRegistersOfThisBranch)
{
    Json unreadable = historyEvent("h3", "b1", "r2");
    unreadable["occurredAt"] = "ayer";
    server.setPageSize(10);
    // Six entries: h4 is stored, h1 and h2 are readable but from another branch and from this
    // register, and h3, the array and h5 cannot be read as events. Only the last three count as
    // skipped.
    server.setHistory({historyEvent("h1", "b9", "r7"), historyEvent("h2", "b1", "r1"), unreadable,
                       Json::array({1, 2}), historyEvent("h4", "b1", "r2"), Json{{"id", "h5"}}});

    const SiExchangeReport report = run();

    EXPECT_EQ(scalar(db(), "SELECT count(*) FROM si_history"), 1);
    EXPECT_EQ(scalar(db(), "SELECT count(*) FROM si_history WHERE id = 'h4'"), 1);
    EXPECT_EQ(report.skippedEvents, 3);
    // The cursor moved past the bad events: they are never asked for again.
    EXPECT_EQ(state("branch_backfill"), (Json{{"after", "h5"}, {"done", true}}));
}

TEST_F(ExchangeTest, aFailedHistoryPageKeepsTheCursorAndTheTrainingStillGoes)
{
    server.setHistory({historyEvent("h1", "b1", "r2")});
    server.failIntelligence(historyPath, 503);
    recordSale("2024-03-11T16:10:00.000Z", Json::array({trainingLine("p-leche", 2)}));

    run();

    // No entry at all, rather than an empty cursor: the next run begins from the start and gets
    // h1.
    EXPECT_FALSE(store().readState("branch_backfill"));
    EXPECT_EQ(server.intelligenceBodies(trainingPath).size(), 1u);
    run();
    EXPECT_EQ(state("branch_backfill"), (Json{{"after", "h1"}, {"done", true}}));
}

TEST_F(ExchangeTest, trainingRowsOfFinishedDaysGoInChunksAndMarkTheDayOnlyWhenAllArrived)
{
    // 4,500 groups: one sale an hour for 187.5 days before today.
    {
        // One transaction spares SQLite a commit for each of the 4,500 inserts. Leaving the block
        // without commit() would roll them back.
        SQLite::Transaction writing(db());
        for (int hour = 0; hour < 4500; ++hour) {
            // The first sale is at 00:30 local on 6 September 2023 and the last, 4,499 hours
            // later, at 11:30 on 11 March. Each has its own day and hour, so no two share a group.
            recordSale(Timestamp::parseIso(QStringLiteral("2023-09-06T06:30:00Z"))
                           .plusSeconds(qint64{hour} * 3600)
                           .toIso()
                           .toStdString(),
                       Json::array({trainingLine("p-leche", 1)}));
        }
        writing.commit();
    }
    // Today's sale waits for a later day.
    recordSale("2024-03-12T15:00:00.000Z", Json::array({trainingLine("p-leche", 1)}));
    // Two failures are enough to end the first run without any chunk accepted.
    server.failIntelligence(trainingPath, 500, 2);

    run();

    std::vector<std::size_t> sizes;
    for (const Json &body : server.intelligenceBodies(trainingPath)) {
        sizes.push_back(body["rows"].size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2000, 2000}));
    EXPECT_FALSE(store().readState("training"));

    run();

    sizes.clear();
    std::string lastDay;
    for (const Json &body : server.intelligenceBodies(trainingPath)) {
        sizes.push_back(body["rows"].size());
        for (const Json &row : body["rows"]) {
            lastDay = std::max(lastDay, row["day"].get<std::string>());
        }
    }
    // The server notes refused posts too. The first two are from the failed run; the second run
    // starts over and sends 2000 + 2000 + 500 = 4500 rows.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2000, 2000, 2000, 2000, 500}));
    EXPECT_EQ(lastDay, "2024-03-11");
    EXPECT_EQ(state("training"), (Json{{"until", "2024-03-12T06:00:00.000Z"}}));

    // Today is shared already.
    run();
    EXPECT_EQ(server.intelligenceBodies(trainingPath).size(), 5u);
}

TEST_F(ExchangeTest, withoutSharingNoTrainingRowIsPosted)
{
    recordSale("2024-03-11T16:10:00.000Z", Json::array({trainingLine("p-leche", 2)}));
    // The refusal arrives in the same run that would post the rows, so the exchange must apply the
    // settings before it turns to training. The day stays unmarked.
    server.setIntelligence(Json{{"access", {{"shareAnonymousData", false}}}});

    run();

    EXPECT_TRUE(server.intelligenceBodies(trainingPath).empty());
    EXPECT_FALSE(store().readState("training"));
}

TEST_F(ExchangeTest, autonomyIsOnOnlyWhenTheServerAnswersWithTheNewAccess)
{
    struct Row
    {
        const char *name;
        int status;
        Json body;
        bool accepted;
    };
    // The last body would be accepted with a 200, so there the status alone refuses it. The two
    // before it are successful answers without a usable access object.
    const Row rows[] = {
        {"the server's default answer", 200, Json(), true},
        {"200 without access", 200, Json{{"ok", true}}, false},
        {"access that is no object", 200, Json{{"access", "sí"}}, false},
        {"a server error", 500, Json{{"access", {{"shareAnonymousData", true}}}}, false},
    };
    // The DELETE below names si_state directly, so the store is asked for first.
    store();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The first case is accepted and stores an access entry; left in place, it would make the
        // refused cases look accepted.
        SQLite::Statement reset(db(), "DELETE FROM si_state WHERE key = 'access'");
        reset.exec();
        server.answerAutonomy(row.status, row.body);

        const auto sync = client();
        EXPECT_EQ(waitForTask(sync->setAutonomy(true)), row.accepted);

        EXPECT_EQ(store().access().autoPromotions, row.accepted);
        EXPECT_EQ(store().readState("access").has_value(), row.accepted);
    }
    EXPECT_EQ(server.intelligenceBodies("/sync/intelligence/autonomy").back(), (Json{{"on", true}}));
}

TEST_F(ExchangeTest, aSnapshotIsTakenOnlyOnASuccessfulStatus)
{
    const auto sync = client();
    EXPECT_TRUE(waitForTask(sync->postSnapshot(Json{{"generatedAt", "x"}})));
    server.failIntelligence("/sync/intelligence/snapshot", 502);
    EXPECT_FALSE(waitForTask(sync->postSnapshot(Json{{"generatedAt", "y"}})));
    // With the server gone there is no status to read, and the task still ends with false instead
    // of an exception.
    server.stop();
    EXPECT_FALSE(waitForTask(sync->postSnapshot(Json{{"generatedAt", "z"}})));
}
