/*
 * Checks how a register pulls other registers' events: page by page from a stored cursor, with
 * each page applied as one unit before its cursor is stored. A test typically lays out events on a
 * fake server or client and registers a projection that records, writes or throws, then looks at
 * the cursor, the rows and the failures. An event that fails by itself is put aside for later
 * passes, while a database failure undoes its page and ends the pass. The rest covers calls that
 * join a run, closing during a request, progress reports and the numbering the server hands back.
 */
#include "data/sync/pull_synchronizer.h"

#include "data/identity/receipt_counter_sqlite.h"
#include "data/sync/pull_client.h"
#include "data/sync/server_progress.h"
#include "data/sync/sync_errors.h"
#include "domain/base/errors.h"
#include "support/sync_test_register.h"
#include "support/test_events.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QTest>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>

namespace {

// Events of another register of the branch, made where the test wants them.
class OtherRegister
{
public:
    OtherRegister()
        : _ids(_clock, _random)
    {
    }

    // The event belongs to register-b, not to the register-a under test, and takes the next
    // sequence number, the first being 1.
    Event event(EventType type, Json payload)
    {
        return Event::create(registerIdentity(QStringLiteral("register-b"), QStringLiteral("B1")), type,
                             std::move(payload), ++_sequence, _clock, _ids);
    }

private:
    // The clock and the random source stand before the id generator because it is constructed from
    // them.
    FakeClock _clock;
    FakeRandom _random{77};
    UlidGenerator _ids;
    qint64 _sequence = 0;
};

class PullSynchronizerTest : public ::testing::Test
{
protected:
    PullSynchronizerTest()
    {
        _server.start();
        // Small pages make even a few events cross a page border.
        _server.setPageSize(2);
    }

    // Puts an event of the other register on the server and returns it, so that a test can look
    // for its id. The server's cursor counts the events served: after five of them it reads 5.
    Event serve(EventType type = EventType::customerSaved, Json payload = Json::object())
    {
        Event event = _other.event(type, std::move(payload));
        _server.addEvent(event.toJson());
        return event;
    }

    FakeSyncServer _server;
    SyncTestRegister _register{_server, QStringLiteral("register-a"), QStringLiteral("A1"), 1};
    OtherRegister _other;
};

TEST_F(PullSynchronizerTest, pagesFromTheStoredCursorAndStoresEachPagesCursor)
{
    // Holds the stored cursor as it read while each event was being applied, which shows when the
    // cursor moves and not just where it ends.
    std::vector<QString> appliedWithCursor;
    _register.log.projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::pulled,
                                   [&](const Event &) { appliedWithCursor.push_back(_register.cursor()); });
    for (int n = 0; n < 5; ++n) {
        serve(EventType::shiftOpened, Json{{"n", n}});
    }

    waitForTask(_register.pull.sync());

    // Events of a page see the cursor of the page before: it is stored once the page is handled.
    EXPECT_EQ(appliedWithCursor, (std::vector<QString>{"0", "0", "2", "2", "4"}));
    EXPECT_EQ(_register.cursor(), QStringLiteral("5"));
    // Five events in pages of two make 2 + 2 + 1, and the short last page needs no further request
    // to find the end.
    EXPECT_EQ(_server.pullRequests(), 3);
}

TEST_F(PullSynchronizerTest, anEventThatFailsIsKeptVisibleAndAppliedByALaterPass)
{
    bool broken = true;
    std::vector<qint64> applied;
    _register.log.projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::pulled,
                                   [&](const Event &event) {
                                       // A StateError counts as a failure of this one event, so
                                       // the pass goes on with the events behind it.
                                       if (broken && event.payload().value("n", 0) == 1) {
                                           throw StateError(QStringLiteral("falta el cliente"));
                                       }
                                       applied.push_back(event.payload().value("n", 0));
                                   });
    serve(EventType::shiftOpened, Json{{"n", 0}});
    const Event failing = serve(EventType::shiftOpened, Json{{"n", 1}});
    serve(EventType::shiftOpened, Json{{"n", 2}});

    waitForTask(_register.pull.sync());

    EXPECT_EQ(applied, (std::vector<qint64>{0, 2}));
    // The cursor has moved past the failed event, so the server will not send it again; from here
    // on it lives only among the waiting failures.
    EXPECT_EQ(_register.cursor(), QStringLiteral("3"));
    ASSERT_EQ(_register.pull.lastFailures().size(), 1U);
    EXPECT_EQ(_register.pull.lastFailures()[0].text(),
              QStringLiteral("evento %1 (shift.opened): falta el cliente").arg(failing.id()));
    EXPECT_EQ(_register.pull.waitingFailures().size(), 1U);

    broken = false;
    // The first retry is due one minute after the first try, so without this step the next pass
    // would leave the event alone.
    _register.clock.advanceSeconds(60);
    waitForTask(_register.pull.sync());

    // The late event lands after 2: the events behind a failure are not held back to keep the
    // order.
    EXPECT_EQ(applied, (std::vector<qint64>{0, 2, 1}));
    EXPECT_TRUE(_register.pull.lastFailures().empty());
    EXPECT_TRUE(_register.pull.waitingFailures().empty());
}

TEST_F(PullSynchronizerTest, aFailingEventIsTriedAgainLessAndLessOften)
{
    int tries = 0;
    _register.log.projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::pulled,
                                   [&](const Event &) {
                                       ++tries;
                                       throw StateError(QStringLiteral("falta el cliente"));
                                   });
    serve(EventType::shiftOpened);
    waitForTask(_register.pull.sync());
    ASSERT_EQ(tries, 1);

    // Passes come every few seconds; the event is tried once a minute, then every 2, 4, ... minutes.
    struct Step
    {
        qint64 seconds;
        int triesAfter;
    };
    // The time since the last try decides. 10 + 40 s is too soon and the next 10 s makes 60, so
    // try 2 runs; 60 + 60 s brings try 3; 230 s falls short of four minutes and the last 10 s
    // brings try 4.
    const Step steps[] = {{10, 1}, {40, 1}, {10, 2}, {60, 2}, {60, 3}, {230, 3}, {10, 4}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.seconds);
        _register.clock.advanceSeconds(step.seconds);
        // These are quick passes, which try the waiting events again as well.
        waitForTask(_register.pull.sync(true));
        EXPECT_EQ(tries, step.triesAfter);
    }
    ASSERT_EQ(_register.pull.waitingFailures().size(), 1U);
    EXPECT_EQ(_register.pull.waitingFailures()[0].attempts, 4);

    // The delay doubles with each attempt, 1, 2, 4 minutes and so on, and stops growing at an
    // hour; without the cap, attempt 30 would wait 2^29 minutes.
    EXPECT_EQ(PullFailureStore::retryDelay(1), std::chrono::minutes(1));
    EXPECT_EQ(PullFailureStore::retryDelay(3), std::chrono::minutes(4));
    EXPECT_EQ(PullFailureStore::retryDelay(30), std::chrono::minutes(60));
}

// A failing event in the middle of a page never takes the page down: the page is applied in one
// unit, and an event that fails after writing part of its work has that part undone with the rest
// of the attempt before the page is applied again one event at a time.
TEST_F(PullSynchronizerTest, aFailingEventInsideAPageLeavesTheOthersAppliedOnce)
{
    // The difference is what a failure leaves behind: nothing when it comes before the insert, a
    // row that has to be undone when it comes after.
    enum class Failure { none, beforeWriting, afterWriting };
    struct Row
    {
        const char *name;
        std::vector<Failure> events;
    };
    const Failure ok = Failure::none;
    const Row rows[] = {
        {"fails before writing", {ok, ok, Failure::beforeWriting, ok, ok}},
        {"fails after writing", {ok, ok, Failure::afterWriting, ok, ok}},
        {"a quiet failure, then one that wrote", {ok, Failure::beforeWriting, ok, Failure::afterWriting, ok}},
        {"the first and the last", {Failure::afterWriting, ok, ok, ok, Failure::beforeWriting}},
    };
    int round = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A server and a register for each row, so that the cursor, the failures and the table
        // start empty.
        FakeSyncServer server;
        server.start();
        // The whole row fits in one page, so its failures share a unit with the events that
        // succeed.
        server.setPageSize(static_cast<int>(row.events.size()));
        SyncTestRegister shop(server, QStringLiteral("register-a"), QStringLiteral("A1"), 1);
        // Made before the pull, so undoing the page takes away the rows but not the table.
        shop.database.connection().exec("CREATE TABLE seen (n INTEGER)");
        std::map<qint64, int> calls;
        shop.log.projections().on(
            allEventTypes(), QStringLiteral("prueba"), ProjectionReach::pulled, [&](const Event &event) {
                const qint64 n = event.payload().value("n", 0);
                // Counted before anything can throw, so attempts that fail or are undone later
                // count too.
                ++calls[n];
                const Failure failure = row.events.at(static_cast<std::size_t>(n));
                if (failure == Failure::beforeWriting) {
                    throw StateError(QStringLiteral("falta el cliente"));
                }
                // Goes through the register's own connection, which puts the row inside the unit
                // that is undone with the page.
                shop.database.connection().exec("INSERT INTO seen VALUES (" + std::to_string(n) + ")");
                if (failure == Failure::afterWriting) {
                    throw StateError(QStringLiteral("falta el turno"));
                }
            });
        QStringList expectedFailures;
        std::vector<qint64> expectedSeen;
        bool anyWrote = false;
        for (std::size_t n = 0; n < row.events.size(); ++n) {
            const Event event = _other.event(EventType::shiftOpened, Json{{"n", n}, {"round", ++round}});
            server.addEvent(event.toJson());
            if (row.events[n] == Failure::none) {
                expectedSeen.push_back(static_cast<qint64>(n));
            } else {
                anyWrote = anyWrote || row.events[n] == Failure::afterWriting;
                expectedFailures.append(QStringLiteral("evento %1 (shift.opened): %2")
                                            .arg(event.id(), row.events[n] == Failure::beforeWriting
                                                                 ? QStringLiteral("falta el cliente")
                                                                 : QStringLiteral("falta el turno")));
            }
        }

        waitForTask(shop.pull.sync());

        // The cursor passes the failed events as well; they are kept in the failure list and not
        // asked for again.
        EXPECT_EQ(shop.cursor(), QString::number(row.events.size()));
        std::vector<qint64> seen;
        // Reads the rows in the order they were inserted, so an event applied twice, or a row left
        // by an undone attempt, would show up as an extra entry.
        SQLite::Statement query(shop.database.connection(), "SELECT n FROM seen ORDER BY rowid");
        while (query.executeStep()) {
            seen.push_back(query.getColumn(0).getInt64());
        }
        EXPECT_EQ(seen, expectedSeen);
        QStringList failures;
        for (const PullFailure &failure : shop.pull.lastFailures()) {
            failures.append(failure.text());
        }
        EXPECT_EQ(failures, expectedFailures);
        EXPECT_EQ(shop.pull.waitingFailures().size(), static_cast<std::size_t>(expectedFailures.size()));
        // True only for the first row. In the others the page is applied again after the undo, so
        // an event may be called twice and only the table tells whether it took effect once.
        if (!anyWrote) {
            // Nothing to undo: no projection ran twice.
            for (const auto &[n, count] : calls) {
                EXPECT_EQ(count, 1) << "event " << n;
            }
        }
    }
}

TEST_F(PullSynchronizerTest, anEventOfATypeThisVersionDoesNotKnowWaitsForAnUpdate)
{
    int tries = 0;
    _register.log.projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::pulled,
                                   [&](const Event &) { ++tries; });
    // Built with a known type and renamed in its JSON, because an Event is created from the enum,
    // which has no value for this name.
    Json future = _other.event(EventType::shiftOpened, Json::object()).toJson();
    future["type"] = "loyalty.points_granted";
    _server.addEvent(future);

    waitForTask(_register.pull.sync());
    EXPECT_EQ(_register.cursor(), QStringLiteral("1")) << "the events behind it are not held up";
    ASSERT_EQ(_register.pull.lastFailures().size(), 1U);
    EXPECT_TRUE(
        _register.pull.lastFailures()[0].text().contains(QStringLiteral("se aplicará cuando se actualice")));

    // Two days is far beyond the longest retry delay of an hour, so a retry driven by time alone
    // would show up here.
    _register.clock.advanceDays(2);
    waitForTask(_register.pull.sync());
    const std::vector<PullFailure> waiting = _register.pull.waitingFailures();
    ASSERT_EQ(waiting.size(), 1U) << "kept for the version that knows it";
    EXPECT_EQ(waiting[0].attempts, 1) << "never tried again by this version";
    EXPECT_TRUE(_register.pull.lastFailures().empty());
    // The event never reached a projection, neither when it arrived nor in the later pass.
    EXPECT_EQ(tries, 0);
}

TEST_F(PullSynchronizerTest, aDatabaseFailureKeepsTheCursorBeforeTheUnappliedEvent)
{
    // Allows one failure: the first try of event 3 takes it from 1 to 0, and the next pass gets
    // through.
    int busy = 1;
    std::vector<qint64> applied;
    _register.log.projections().on(
        allEventTypes(), QStringLiteral("prueba"), ProjectionReach::pulled, [&](const Event &event) {
            const qint64 n = event.payload().value("n", 0);
            if (n == 3 && busy-- > 0) {
                // A locked database says nothing against the event, so this must end the pass and
                // not be filed as a failed event.
                throw SQLite::Exception("database is locked", SQLITE_BUSY);
            }
            applied.push_back(n);
            // The first page creates the table and is kept, so the table survives when the second
            // page is undone.
            _register.database.connection().exec("CREATE TABLE IF NOT EXISTS seen (n INTEGER)");
            _register.database.connection().exec("INSERT INTO seen VALUES (" + std::to_string(n) + ")");
        });
    for (int n = 0; n < 4; ++n) {
        serve(EventType::shiftOpened, Json{{"n", n}});
    }

    EXPECT_THROW(waitForTask(_register.pull.sync()), SQLite::Exception);
    // The first page is done; the second was undone whole and its cursor not stored.
    EXPECT_EQ(_register.cursor(), QStringLiteral("2"));
    // Rows 0 and 1. Event 2 had been written before event 3 failed and was undone with it.
    EXPECT_EQ(_register.scalar("SELECT COUNT(*) FROM seen"), 2);
    EXPECT_TRUE(_register.pull.waitingFailures().empty());

    waitForTask(_register.pull.sync());
    EXPECT_EQ(_register.cursor(), QStringLiteral("4"));
    EXPECT_EQ(_register.scalar("SELECT COUNT(*) FROM seen"), 4);
    // Event 2 ran in both passes, yet it has one row, because the first one was undone.
    EXPECT_EQ(_register.scalar("SELECT COUNT(DISTINCT n) FROM seen"), 4);
}

// The server's pages as the test lays them out, one after the other whatever the cursor asked.
class LaidOutPages final : public PullClient
{
public:
    explicit LaidOutPages(std::vector<PullResult> pages)
        : _pages(std::move(pages))
    {
    }

    // Asking for more pages than were laid out makes at() throw, which fails the pass instead of
    // repeating a page.
    QCoro::Task<PullResult> pull(QString) override { co_return _pages.at(_next++); }

private:
    std::vector<PullResult> _pages;
    std::size_t _next = 0;
};

// The server's word on this register's numbering may come on any page of a pass: a page without it
// is no word, and only a whole pass that never brought one says the server holds nothing of it.
TEST_F(PullSynchronizerTest, theServersWordOnThisRegisterIsWaitedForAcrossThePagesOfAPass)
{
    const Json word{{"receiptPrefix", "A1"}, {"lastReceiptSequence", 3}, {"lastSequence", 12}};
    struct Row
    {
        const char *name;
        // One entry for each page; an empty one is a page that says nothing about this register.
        std::vector<std::optional<Json>> blocks;
        std::vector<Json> heard;
    };
    // In each case the hook must be heard exactly once: with the word, whichever page carried it,
    // or with a null value when the pass ended without one.
    const Row rows[] = {
        {"on the last page", {std::nullopt, std::nullopt, word}, {word}},
        {"on the first page only", {word, std::nullopt, std::nullopt}, {word}},
        {"on no page", {std::nullopt, std::nullopt}, {Json()}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<PullResult> pages;
        for (std::size_t index = 0; index < row.blocks.size(); ++index) {
            // The pages carry no events. Each one but the last says that more follow, so with
            // three blocks the cursors are 1, 2 and 3 and the pass ends after the third.
            pages.push_back(
                PullResult{{}, QString::number(index + 1), index + 1 < row.blocks.size(), row.blocks[index]});
        }
        LaidOutPages client(std::move(pages));
        std::vector<Json> heard;
        PullHooks hooks;
        hooks.serverProgress = [&heard](const Json &progress) { heard.push_back(progress); };
        // The database is shared by the rows, so the stored cursor carries over from one to the
        // next; that does no harm here because the client ignores the cursor it is asked with.
        PullSynchronizer pull(client, _register.database, _register.credentials, _register.clock, hooks);
        waitForTask(pull.sync());
        EXPECT_EQ(heard, row.heard);
    }
}

TEST_F(PullSynchronizerTest, aFailedRequestEndsTheRunAndKeepsTheCursor)
{
    serve();
    serve();
    serve();
    _server.failWith(FakeSyncServer::Stage::pull, 503, "mantenimiento");
    EXPECT_THROW(waitForTask(_register.pull.sync()), SyncServerError);
    // The request failed before any page came, so the cursor still has its starting value.
    EXPECT_EQ(_register.cursor(), QStringLiteral("0"));
}

TEST_F(PullSynchronizerTest, requestsDuringARunJoinItAndCauseOneMorePass)
{
    // One entry for each finished pass: true for a quick one, false for a full one.
    std::vector<bool> kinds;
    PullHooks hooks;
    hooks.afterQuick = [&] { kinds.push_back(true); };
    hooks.afterFull = [&] { kinds.push_back(false); };
    PullSynchronizer pull(_register.client, _register.database, _register.credentials, _register.clock,
                          hooks);
    serve();

    _server.hang(FakeSyncServer::Stage::pull);
    QCoro::Task<> first = pull.sync(true);
    // The joining calls must come while the first request is held, or they could start runs of
    // their own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return _server.isHolding(); }));
    std::vector<QCoro::Task<>> joined;
    // Five calls join, four quick and one full. They share one further pass, and it is full
    // because one of them asked for that, hence true and then false below.
    joined.push_back(pull.sync(true));
    joined.push_back(pull.sync(false));
    for (int n = 0; n < 3; ++n) {
        joined.push_back(pull.sync(true));
    }
    _server.release();
    waitForTask(std::move(first));
    for (QCoro::Task<> &task : joined) {
        waitForTask(std::move(task));
    }

    EXPECT_EQ(kinds, (std::vector<bool>{true, false}));
    EXPECT_FALSE(pull.isRunning());
}

TEST_F(PullSynchronizerTest, everyCallerOfARunIsResumedWhenTheSynchronizerGoesAway)
{
    serve();
    // Held by pointer so that it can be destroyed while its request is still open.
    auto pull = std::make_unique<PullSynchronizer>(_register.client, _register.database,
                                                   _register.credentials, _register.clock);
    _server.hang(FakeSyncServer::Stage::pull);
    QCoro::Task<> first = pull->sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _server.isHolding(); }));
    QCoro::Task<> joined = pull->sync(true);
    pull->close();
    pull.reset();
    // The page is let go only once the synchronizer is gone, so the answer arrives with no owner
    // left to apply it.
    _server.release();
    waitForTask(std::move(first));
    waitForTask(std::move(joined));
    EXPECT_EQ(_register.cursor(), QStringLiteral("0")) << "a late page is never applied";
}

TEST_F(PullSynchronizerTest, withoutCredentialsNothingIsAsked)
{
    _register.database.connection().exec("DELETE FROM credentials");
    bool hooked = false;
    PullHooks hooks;
    // The hook is itself a coroutine, hence the co_return. A full pass would call it first, so its
    // silence shows that missing credentials stop the pass before any step.
    hooks.beforeFull = [&]() -> QCoro::Task<> {
        hooked = true;
        co_return;
    };
    PullSynchronizer pull(_register.client, _register.database, _register.credentials, _register.clock,
                          hooks);
    waitForTask(pull.sync());
    EXPECT_FALSE(hooked);
    EXPECT_EQ(_server.pullRequests(), 0);
}

TEST_F(PullSynchronizerTest, productEventsReachTheCatalogueBeforeTheAppliers)
{
    bool knownToAppliers = false;
    _register.log.projections().on(
        allEventTypes(), QStringLiteral("prueba"), ProjectionReach::pulled, [&](const Event &event) {
            if (event.type() == EventType::productSaved) {
                // Looks the product up while its own event is being applied, which shows the order
                // of the two steps and not just the final state.
                knownToAppliers = _register.catalog.findById(QStringLiteral("p-1")).has_value();
            }
        });
    serve(
        EventType::productSaved,
        Json{
            {"productId", "p-1"}, {"code", "750"}, {"description", "Café"}, {"price", 2500}, {"cost", 1500}});
    waitForTask(_register.pull.sync());
    EXPECT_TRUE(knownToAppliers);
}

// Every report of the pull's progress as it was made; none stands for "no pass runs".
struct ProgressReports
{
    explicit ProgressReports(PullSynchronizer &pull)
    {
        // The signal carries no value, so the progress is read as each signal arrives. The slot
        // keeps this object's address: it must stay where it is for as long as the synchronizer
        // may report.
        QObject::connect(&pull, &PullSynchronizer::progressChanged,
                         [this, &pull] { seen.push_back(pull.progress()); });
    }

    std::vector<std::optional<PullProgress>> seen;

    // The reports made while the catalogue's indexes were built again after a first pull, taken out
    // of `seen`: each is the pages' last count with a share of the build, 0 first, in order up to 100.
    void expectTheIndexBuildAfter(const PullProgress &pages)
    {
        const auto building = [](const std::optional<PullProgress> &report) {
            return report && report->catalogueIndexes.has_value();
        };
        // The build's reports form one unbroken run, from the first with a share to the next
        // without one. If there are none, both ends are equal and the check below fails.
        const auto first = std::find_if(seen.begin(), seen.end(), building);
        const auto end = std::find_if_not(first, seen.end(), building);
        ASSERT_GE(end - first, 2) << "a start and at least one index built";
        std::vector<int> shares;
        for (auto report = first; report != end; ++report) {
            EXPECT_EQ((*report)->events, pages.events);
            EXPECT_EQ((*report)->products, pages.products);
            shares.push_back(*(*report)->catalogueIndexes);
        }
        EXPECT_EQ(shares.front(), 0);
        EXPECT_EQ(shares.back(), 100);
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        // How many reports the build makes is not fixed here, so they are removed and the caller
        // can compare the rest with an exact list.
        seen.erase(first, end);
    }
};

TEST_F(PullSynchronizerTest, progressCountsWhatEachStoredPageAppliedAndEndsWithThePass)
{
    _register.log.projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::pulled,
                                   [](const Event &event) {
                                       if (event.payload().value("n", 0) == 99) {
                                           throw StateError(QStringLiteral("falta el cliente"));
                                       }
                                   });
    const auto product = [this](const char *code) {
        serve(EventType::productSaved, productPayload(QStringLiteral("p-") + QLatin1String(code),
                                                      QLatin1String(code), QStringLiteral("Café")));
    };
    // Pages of two: the event that fails is not counted, and other kinds are no products.
    product("7501");
    serve(EventType::shiftOpened, Json{{"n", 1}});
    product("7502");
    serve(EventType::shiftOpened, Json{{"n", 99}});
    product("7503");
    product("7504");
    serve(EventType::shiftOpened, Json{{"n", 2}});
    ProgressReports reports(_register.pull);

    waitForTask(_register.pull.sync());

    // The register's first pull: the pages, then the indexes it set aside built again.
    reports.expectTheIndexBuildAfter(PullProgress{6, 4});
    // Page by page: 7501 and a shift make 2 events and 1 product; 7502 beside the failing event
    // makes 3 and 2; 7503 and 7504 make 5 and 4; the last shift makes 6 and 4. The zeros come
    // before the first page, and the empty entry closes the pass.
    const std::vector<std::optional<PullProgress>> expected{PullProgress{0, 0}, PullProgress{2, 1},
                                                            PullProgress{3, 2}, PullProgress{5, 4},
                                                            PullProgress{6, 4}, std::nullopt};
    EXPECT_EQ(reports.seen, expected);
    EXPECT_EQ(_register.scalar("SELECT COUNT(*) FROM products"), 4);
}

TEST_F(PullSynchronizerTest, aPassThatFailsMidwayStopsReportingProgress)
{
    _register.log.projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::pulled,
                                   [](const Event &event) {
                                       // Event 3 is the second of the second page, so event 2 has
                                       // already been applied when the page is undone.
                                       if (event.payload().value("n", 0) == 3) {
                                           throw SQLite::Exception("database is locked", SQLITE_BUSY);
                                       }
                                   });
    for (int n = 0; n < 4; ++n) {
        serve(EventType::shiftOpened, Json{{"n", n}});
    }
    ProgressReports reports(_register.pull);

    EXPECT_THROW(waitForTask(_register.pull.sync()), SQLite::Exception);

    // The second page was undone whole: it never counted. The indexes the first pull set aside are
    // built again before the failure ends the pass.
    reports.expectTheIndexBuildAfter(PullProgress{2, 0});
    const std::vector<std::optional<PullProgress>> expected{PullProgress{0, 0}, PullProgress{2, 0},
                                                            std::nullopt};
    EXPECT_EQ(reports.seen, expected);
    // The state read afterwards must agree with the last report, or a pass would seem to be still
    // running.
    EXPECT_FALSE(_register.pull.progress().has_value());
}

// Pages of two of the events it holds, writing in `log` each cursor asked for as it is asked.
class LoggedPages final : public PullClient
{
public:
    LoggedPages(std::vector<Event> events, std::vector<std::string> &log)
        : _events(std::move(events))
        , _log(log)
    {
    }

    QCoro::Task<PullResult> pull(QString cursor) override
    {
        // Written before the page is put together, so the line marks the moment of asking and not
        // the moment the page is used.
        _log.push_back("ask " + cursor.toStdString());
        // The cursor is the index of the next event. With five events, 0 gives events 0 and 1 and
        // the cursor 2, while 4 gives the last one alone, cursor 5 and nothing more to come.
        const std::size_t from = cursor.toULongLong();
        const std::size_t to = std::min(_events.size(), from + 2);
        PullResult page;
        for (std::size_t index = from; index < to; ++index) {
            page.events.push_back(_events[index].toJson());
        }
        page.cursor = QString::number(to);
        page.hasMore = to < _events.size();
        co_return page;
    }

private:
    std::vector<Event> _events;
    // A reference to the test's own list, which the projection also writes to, so asking and
    // applying end up in one sequence. The list must outlive this client.
    std::vector<std::string> &_log;
};

TEST_F(PullSynchronizerTest, theNextPageIsAskedForBeforeThisOneIsAppliedAndDroppedWhenThisOneFails)
{
    std::vector<Event> events;
    events.reserve(5);
    for (int n = 0; n < 5; ++n) {
        events.push_back(_other.event(EventType::shiftOpened, Json{{"n", n}}));
    }
    std::vector<std::string> log;
    int busy = 1;
    _register.log.projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::pulled,
                                   [&](const Event &event) {
                                       const qint64 n = event.payload().value("n", 0);
                                       if (n == 2 && busy-- > 0) {
                                           throw SQLite::Exception("database is locked", SQLITE_BUSY);
                                       }
                                       log.push_back("apply " + std::to_string(n));
                                   });
    LoggedPages pages(events, log);
    PullSynchronizer pull(pages, _register.database, _register.credentials, _register.clock);
    // This synchronizer is built apart from the register's own, so it is handed the register's
    // projections before the first pass.
    pull.setProjections(&_register.log.projections());

    EXPECT_THROW(waitForTask(pull.sync()), SQLite::Exception);
    // Only the first page was stored, although the page from 4 had already been asked for.
    EXPECT_EQ(_register.cursor(), QStringLiteral("2"));
    waitForTask(pull.sync());

    // The page asked for while the failing one was applied is never applied: the next pass asks
    // again from the stored cursor.
    const std::vector<std::string> expected{"ask 0", "ask 2", "apply 0", "apply 1", "ask 4",
                                            "ask 2", "ask 4", "apply 2", "apply 3", "apply 4"};
    // In the first pass no apply follows ask 4, since event 2 throws before it is logged. In the
    // second, nothing is asked between apply 3 and apply 4, because the page from 4 is the last.
    EXPECT_EQ(log, expected);
    EXPECT_EQ(_register.cursor(), QStringLiteral("5"));
}

TEST(ServerProgress, raisesTheReceiptCounterAndTheSequence)
{
    TestRegisterDatabase db;
    ReceiptCounterSqlite receipts = ReceiptCounterSqlite::open(db.db(), QStringLiteral("A1"));
    // The last receipt 120 makes the next one 121. The fraction of 500.7 is dropped, so the next
    // sequence is 501; rounding up would have given 502.
    applyServerProgress(Json{{"receiptPrefix", "A1"}, {"lastReceiptSequence", 120}, {"lastSequence", 500.7}},
                        receipts, db.db());
    EXPECT_EQ(receipts.next(), QStringLiteral("A1-000121"));
    EXPECT_EQ(db.events.nextSequence(), 501);

    // The prefix B7 is not this counter's A1, so the 900 is ignored and the numbering goes on from
    // 121 to 122.
    applyServerProgress(Json{{"receiptPrefix", "B7"}, {"lastReceiptSequence", 900}}, receipts, db.db());
    EXPECT_EQ(receipts.next(), QStringLiteral("A1-000122"));
    // Text in place of a number is refused with an error and not read as zero.
    EXPECT_THROW(applyServerProgress(Json{{"lastSequence", "mucho"}}, receipts, db.db()), TypeError);
}

} // namespace
