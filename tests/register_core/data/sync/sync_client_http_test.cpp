/*
 * Runs the HTTP sync client, and the branches client beside it, against a fake server that the
 * fixture starts, and checks what a caller gets back: a result, or an exception whose type tells a
 * server refusal, a bad token, a malformed reply and a network failure apart. Bytes travel in real
 * time through Qt's event loop, while time-outs come from fake timers that a test fires or
 * advances by hand. Tests of interrupted requests therefore wait for the server or a timer to
 * reach a known state before they act. The last tests need no server: they cover the version
 * header, the address rules and the client used when there is no server.
 */
#include "data/sync/sync_client_http.h"

#include "data/branches/branches_client_http.h"
#include "data/sync/no_server_sync_client.h"
#include "data/sync/sync_errors.h"
#include "data/sync/sync_extra_headers.h"
#include "data/sync/sync_network_error.h"
#include "domain/base/errors.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace {

using Misbehaviour = FakeSyncServer::Misbehaviour;
using Stage = FakeSyncServer::Stage;
using std::chrono::seconds;

// How a request that the test lets run ended.
struct Settled
{
    // Polled by the test while the event loop runs. Once it is true, a null error means that the
    // request succeeded.
    bool done = false;
    std::exception_ptr error;
};

// Drops the result type, so that requests returning different things fit the one function type of
// a table row. An exception still passes through the co_await to whoever awaits this task.
template <typename T> QCoro::Task<> settleable(QCoro::Task<T> task)
{
    co_await task;
}

// Turns either ending of a task into plain data, so a test can poll for it and act in the meantime
// instead of blocking. The task is taken by value and lives in the coroutine's frame, but the
// target is a bare pointer: it must stay valid until the coroutine has finished, which is why the
// tests declare it before the task.
template <typename T> QCoro::Task<> settle(QCoro::Task<T> task, Settled *into)
{
    try {
        co_await task;
    } catch (...) {
        into->error = std::current_exception();
    }
    // Set last and on both paths, so a test that sees it true can read the error without waiting
    // further.
    into->done = true;
}

// The kind of network failure a request ended with; none when it ended otherwise.
std::optional<SyncNetworkError::Kind> networkFailureOf(const std::exception_ptr &error)
{
    // Rethrowing a null exception pointer is undefined behaviour, so a request that succeeded has
    // to leave here.
    if (!error) {
        return std::nullopt;
    }
    // An exception_ptr can't be inspected directly; throwing it again lets the catch clauses sort
    // it by type.
    try {
        std::rethrow_exception(error);
    } catch (const SyncNetworkError &network) {
        return network.kind();
    } catch (...) {
        // Another kind of error becomes an empty value, so the comparison in the test fails with a
        // message instead of the exception leaving the test.
        return std::nullopt;
    }
}

// Clients are built inside the test bodies, so they are destroyed before the server, timers and
// database they were given or tested with.
class SyncClientHttpTest : public ::testing::Test
{
protected:
    // Only this token is registered. A client built with another one, such as "ajeno" below, gets
    // an authentication error.
    SyncClientHttpTest()
    {
        _server.addToken("secreto", "register");
        _server.start();
    }

    SyncClientHttp client(SyncExtraHeaders headers = {})
    {
        return SyncClientHttp(SyncServerAddress::parse(_server.base()), QStringLiteral("secreto"), _timers,
                              std::move(headers));
    }

    // Stores a real event in the test database and returns it. The number only makes payloads
    // differ, but the stored rows count: the extra headers test reads its pending and failed
    // totals from them.
    Event event(int n) { return _db.record(EventType::productSaved, Json{{"n", n}}); }

    FakeSyncServer _server;
    FakeTimerFactory _timers;
    TestRegisterDatabase _db;
};

TEST_F(SyncClientHttpTest, pushSendsTheBatchWithTheTokenAndReadsTheServersAnswer)
{
    SyncClientHttp http = client();
    const Event first = event(1);
    const Event second = event(2);
    // One event is set to be refused and the other is already on the server, so the batch of two
    // must come back as one rejection, one duplicate and nothing accepted.
    _server.setRefusal(second.id().toStdString(), "el producto no existe");
    _server.addEvent(first.toJson());

    const PushResult result = waitForTask(http.push({first, second}));

    EXPECT_TRUE(result.accepted.isEmpty());
    EXPECT_EQ(result.duplicates, QStringList{first.id()});
    ASSERT_EQ(result.rejected.size(), 1U);
    EXPECT_EQ(result.rejected[0], (RefusedEvent{second.id(), QStringLiteral("el producto no existe")}));
    const auto headers = _server.lastHeaders(FakeSyncServer::Stage::push);
    EXPECT_EQ(headers.at("authorization"), "Bearer secreto");
    // Finding the text at position 0 is a prefix test, so a charset after the media type is
    // allowed.
    EXPECT_EQ(headers.at("content-type").rfind("application/json", 0), 0U);
}

TEST_F(SyncClientHttpTest, pullEncodesTheCursorAndReadsThePage)
{
    SyncClientHttp http = client();
    const Event stored = event(1);
    _server.addEvent(stored.toJson());

    const PullResult page = waitForTask(http.pull(QStringLiteral("0")));
    ASSERT_EQ(page.events.size(), 1U);
    EXPECT_EQ(Event::fromJson(page.events[0]), stored);
    EXPECT_EQ(page.cursor, QStringLiteral("1"));
    EXPECT_FALSE(page.hasMore);
    EXPECT_FALSE(page.registerProgress.has_value());

    // These characters have a meaning inside a query string. Sent raw, the ampersand would end the
    // cursor at "a+b" and start another parameter, and the plus could be read as a space.
    waitForTask(http.pull(QStringLiteral("a+b&c=d")));
    EXPECT_EQ(_server.lastPullCursor(), "a+b&c=d");
}

TEST_F(SyncClientHttpTest, mapsEveryRefusalToItsError)
{
    SyncClientHttp http = client();
    // Qt names some statuses as transfer errors of its own (400 is an "invalid operation"): the
    // server still answered, so each one is the server's refusal, never a lost connection.
    for (const int status : {400, 404, 422, 500}) {
        SCOPED_TRACE(status);
        _server.failWith(FakeSyncServer::Stage::pull, status, "se cayó la base");
        // FAIL() records the failure and returns from the test without throwing, so the catch
        // below can't swallow it. An exception of another type leaves the test body, which
        // GoogleTest also reports as a failure.
        try {
            waitForTask(http.pull(QStringLiteral("0")));
            FAIL() << "a refusal must fail";
        } catch (const SyncServerError &error) {
            EXPECT_EQ(error.status(), status);
            EXPECT_EQ(error.userMessage(), QStringLiteral("se cayó la base"));
        }
    }

    // A 200 whose body has the wrong shape is a type error, not a server refusal: here a list
    // where an object is expected, and next an object whose cursor is a number instead of text.
    _server.failWith(FakeSyncServer::Stage::pull, 200, "[1, 2]");
    EXPECT_THROW(waitForTask(http.pull(QStringLiteral("0"))), TypeError);

    _server.failWith(FakeSyncServer::Stage::pull, 200, "{\"events\": [], \"cursor\": 5, \"hasMore\": false}");
    EXPECT_THROW(waitForTask(http.pull(QStringLiteral("0"))), TypeError);

    SyncClientHttp stranger(SyncServerAddress::parse(_server.base()), QStringLiteral("ajeno"), _timers);
    try {
        waitForTask(stranger.pull(QStringLiteral("0")));
        FAIL() << "an unknown token must fail";
    } catch (const AuthenticationError &error) {
        EXPECT_EQ(error.toText(), QStringLiteral("AuthenticationError: token inválido"));
    }
}

// Support reads the last error to see what the server did: an empty one says nothing.
TEST_F(SyncClientHttpTest, aRefusalWithoutAnExplanationNamesItsStatus)
{
    SyncClientHttp http = client();
    struct Row
    {
        int status;
        const char *body;
        const char *text;
    };
    // An empty body, one of blanks only and a JSON error with empty text all count as no
    // explanation. The 401 row has its own exception type, and its text has no status in
    // parentheses.
    const Row rows[] = {
        {307, "", "SyncServerError(307): El servidor contestó HTTP 307 sin explicación."},
        {500, " \n", "SyncServerError(500): El servidor contestó HTTP 500 sin explicación."},
        {503, "{\"error\": \"\"}", "SyncServerError(503): El servidor contestó HTTP 503 sin explicación."},
        {401, "", "AuthenticationError: El servidor contestó HTTP 401 sin explicación."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.status);
        _server.failWith(Stage::push, row.status, row.body);
        try {
            waitForTask(http.push({event(row.status)}));
            // Both handlers compare the whole text. It begins with the name of the error type, so
            // a row that raised the wrong one of the two would still fail.
            FAIL() << "a refusal must fail";
        } catch (const SyncServerError &error) {
            EXPECT_EQ(error.toText(), QString::fromUtf8(row.text));
        } catch (const AuthenticationError &error) {
            EXPECT_EQ(error.toText(), QString::fromUtf8(row.text));
        }
    }
}

TEST_F(SyncClientHttpTest, aRedirectIsNotFollowedSoTheTokenStaysWithTheServer)
{
    SyncClientHttp http = client();
    _server.failWith(FakeSyncServer::Stage::pull, 302, "a otro lado");
    try {
        waitForTask(http.pull(QStringLiteral("0")));
        FAIL() << "a redirect must fail";
    } catch (const SyncServerError &error) {
        EXPECT_EQ(error.status(), 302);
    }
    // A single pull on the server's count shows that the client did not ask again after the 302.
    EXPECT_EQ(_server.pullRequests(), 1);
}

TEST_F(SyncClientHttpTest, aServerThatNeverAnswersTimesOut)
{
    SyncClientHttp http = client();
    _server.hang(FakeSyncServer::Stage::pull);
    QCoro::Task<PullResult> pulling = http.pull(QStringLiteral("0"));
    // Two separate conditions: the server has received the request, and the client has armed its
    // timer. Firing before the timer is active would leave the request waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return _server.isHolding(); }));
    // The request is on its way: the head time-out is now running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return _timers.hasActive(SyncServerRequests::timeout); }));
    _timers.fire(SyncServerRequests::timeout);
    try {
        waitForTask(std::move(pulling));
        FAIL() << "a hanging server must time out";
    } catch (const SyncNetworkError &error) {
        EXPECT_EQ(error.kind(), SyncNetworkError::Kind::timeout);
    }
    _server.release();
}

// A reply that trickles in never gets more than 20 s for its whole body, however short the pause
// between two pieces: a push in flight blocks every later one.
TEST_F(SyncClientHttpTest, aDrippingReplyTimesOutTwentySecondsAfterItsHead)
{
    SyncClientHttp http = client();
    BranchesClientHttp branches(SyncServerAddress::parse(_server.base()), QStringLiteral("secreto"), _timers);
    struct Row
    {
        const char *name;
        Stage stage;
        std::function<QCoro::Task<>()> request;
    };
    // The lambdas send nothing until the loop calls them, so each request starts after its
    // misbehaviour is set. They capture by reference and must not outlive the two clients above.
    const Row rows[] = {
        {"push", Stage::push, [&] { return settleable(http.push({event(1)})); }},
        {"pull", Stage::pull, [&] { return settleable(http.pull(QStringLiteral("0"))); }},
        {"branches", Stage::any, [&] { return settleable(branches.fetch()); }},
        {"peers", Stage::any, [&] { return settleable(branches.fetchActiveRegisters()); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        _server.misbehave(row.stage, Misbehaviour::dripping);
        // The byte counter carries on from row to row, so progress is measured from its value at
        // the start of this one.
        const std::size_t before = _server.misbehavedBytes();
        Settled settled;
        QCoro::Task<> running = settle(row.request(), &settled);
        // Half a second of drips: the client has long seen the head and started its body clock.
        ASSERT_TRUE(QTest::qWaitFor([&] { return _server.misbehavedBytes() > before + 25; }));
        // 15 s is within the 20 s limit, and the later 6 s bring the total to 21 s. A clock
        // restarted by each piece would see only those last 6 s and let the reply go on.
        _timers.advance(seconds(15));
        const std::size_t seen = _server.misbehavedBytes();
        // Lets more pieces arrive after the jump in time, so that the check below sees a client
        // that had the chance to give up and did not.
        ASSERT_TRUE(QTest::qWaitFor([&] { return _server.misbehavedBytes() > seen + 10; }));
        EXPECT_FALSE(settled.done) << "bytes keep coming, the body is not late yet";
        _timers.advance(seconds(6));
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled.done; }));
        EXPECT_EQ(networkFailureOf(settled.error), SyncNetworkError::Kind::timeout)
            << "a dripping reply must time out";
    }
}

TEST_F(SyncClientHttpTest, aReplyPastTheSizeLimitIsAServerErrorAndIsNotRead)
{
    SyncClientHttp http = client();
    for (const Stage stage : {Stage::push, Stage::pull}) {
        SCOPED_TRACE(static_cast<int>(stage));
        _server.misbehave(stage, Misbehaviour::endless);
        const std::size_t before = _server.misbehavedBytes();
        try {
            if (stage == Stage::push) {
                waitForTask(http.push({event(2)}));
            } else {
                waitForTask(http.pull(QStringLiteral("0")));
            }
            FAIL() << "an endless reply must fail";
        } catch (const SyncServerError &error) {
            // The head arrived with a normal 200, so that is the status the error carries even
            // though the body was the problem.
            EXPECT_EQ(error.status(), 200);
            EXPECT_TRUE(error.userMessage().contains(QStringLiteral("demasiado grande")))
                << error.toText().toStdString();
        }
        // The server sent more than the limit, which shows that the size ended the request and not
        // some earlier failure.
        EXPECT_GT(_server.misbehavedBytes() - before,
                  static_cast<std::size_t>(SyncServerRequests::maxReplyBytes));
    }
    EXPECT_TRUE(_server.events().empty()) << "a misbehaving push stores nothing";
}

TEST_F(SyncClientHttpTest, aStoppedServerIsAConnectionError)
{
    SyncClientHttp http = client();
    // Stopped only after the client was built, because client() needs the server's address.
    _server.stop();
    try {
        waitForTask(http.pull(QStringLiteral("0")));
        FAIL() << "nobody listens";
    } catch (const SyncNetworkError &error) {
        EXPECT_EQ(error.kind(), SyncNetworkError::Kind::connection);
    }
}

// A client that goes away while its request waits, before the head or inside a trickling body (the
// register closing, its client replaced), ends that wait as a lost connection: whoever awaits the
// request is resumed and freed, never left suspended for good.
TEST_F(SyncClientHttpTest, aRequestStillWaitingWhenItsClientGoesEndsAsALostConnection)
{
    for (const bool headSeen : {false, true}) {
        SCOPED_TRACE(headSeen ? "inside the body" : "before the head");
        // Held by pointer so that the test can destroy the client while its request is still
        // suspended.
        auto http = std::make_unique<SyncClientHttp>(SyncServerAddress::parse(_server.base()),
                                                     QStringLiteral("secreto"), _timers);
        const std::size_t before = _server.misbehavedBytes();
        if (headSeen) {
            _server.misbehave(Stage::pull, Misbehaviour::dripping);
        } else {
            _server.hang(Stage::pull);
        }
        Settled settled;
        QCoro::Task<> waiting = settle(http->pull(QStringLiteral("0")), &settled);
        // Each case waits for its own proof of progress: some body bytes sent, or a request held
        // before any head. Destroying the client earlier could test a request that had not got
        // that far.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return headSeen ? _server.misbehavedBytes() > before + 5 : _server.isHolding(); }));

        http.reset();
        // The fake timers are never fired or advanced here, so a time-out can't be what ends the
        // wait. The 2000 ms are real time and only keep a stuck request from hanging the test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled.done; }, 2000)) << "the wait never ended";
        EXPECT_EQ(networkFailureOf(settled.error), SyncNetworkError::Kind::connection);
        _server.release();
    }
}

TEST_F(SyncClientHttpTest, pushAndPullCarryTheExtraHeadersButTheBranchRequestsDoNot)
{
    // Two events are stored and the second is marked failed, which leaves one pending and one
    // failed: the two "1" headers expected below.
    event(1);
    const Event failed = event(2);
    _db.events.markFailed({RefusedEvent{failed.id(), QStringLiteral("no")}});
    SyncClientHttp http = client(syncExtraHeadersFor(_db.db(), QStringLiteral("0.6.1.0")));

    waitForTask(http.pull(QStringLiteral("0")));
    auto headers = _server.lastHeaders(FakeSyncServer::Stage::pull);
    EXPECT_EQ(headers["x-lumaro-version"], "0.6.1");
    EXPECT_EQ(headers["x-lumaro-platform"], "windows");
    EXPECT_EQ(headers["x-lumaro-pending"], "1");
    EXPECT_EQ(headers["x-lumaro-failed"], "1");

    // A header supplier that throws must not stop the sync: the pull still succeeds and simply
    // goes out without the extra headers.
    SyncClientHttp failing = client([]() -> SyncHeaders { throw StateError(QStringLiteral("sin versión")); });
    waitForTask(failing.pull(QStringLiteral("0")));
    EXPECT_EQ(_server.lastHeaders(FakeSyncServer::Stage::pull).count("x-lumaro-platform"), 0U);

    _server.setActiveRegisters(3);
    BranchesClientHttp branches(SyncServerAddress::parse(_server.base()), QStringLiteral("secreto"), _timers);
    EXPECT_EQ(waitForTask(branches.fetchActiveRegisters()), 3);
    EXPECT_EQ(_server.lastHeaders(FakeSyncServer::Stage::any).count("x-lumaro-platform"), 0U);
}

TEST(SyncExtraHeaders, versionKeepsOnlyItsLeadingThreeNumbers)
{
    EXPECT_EQ(leadingVersion(QStringLiteral("0.6.1.0")), QStringLiteral("0.6.1"));
    EXPECT_EQ(leadingVersion(QStringLiteral("12.0.3-beta")), QStringLiteral("12.0.3"));
    EXPECT_FALSE(leadingVersion(QStringLiteral("v1.2")).has_value());
}

TEST(SyncServerAddress, refusesPlainHttpExceptOnThisMachine)
{
    struct Row
    {
        const char *address;
        bool accepted;
    };
    const Row rows[] = {{"https://sync.lumaro.mx", true},
                        {"https://sync.lumaro.mx/api/", true},
                        {"http://127.0.0.1:8080", true},
                        {"http://localhost:9000", true},
                        {"http://[::1]:9000", true},
                        {"http://sync.lumaro.mx", false},
                        {"http://192.168.1.10", false},
                        {"ftp://sync.lumaro.mx", false},
                        {"https://user:pw@sync.lumaro.mx", false},
                        {"sync.lumaro.mx", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.address);
        if (row.accepted) {
            EXPECT_NO_THROW(SyncServerAddress::parse(QString::fromUtf8(row.address)));
        } else {
            EXPECT_THROW(SyncServerAddress::parse(QString::fromUtf8(row.address)), ArgumentError);
        }
    }
    // The base ends in a slash and the path begins with one; joining them must keep the "/api"
    // prefix and leave a single slash between.
    const SyncServerAddress address = SyncServerAddress::parse(QStringLiteral("https://sync.lumaro.mx/api/"));
    EXPECT_EQ(address.url(QStringLiteral("/sync/push")).toString(),
              QStringLiteral("https://sync.lumaro.mx/api/sync/push"));
    // The origin covers scheme as well as host: another host is foreign, and so is the same host
    // over plain HTTP.
    EXPECT_FALSE(address.isOwnOrigin(QUrl(QStringLiteral("https://otro.mx/sync/push"))));
    EXPECT_FALSE(address.isOwnOrigin(QUrl(QStringLiteral("http://sync.lumaro.mx/sync/push"))));
}

TEST(NoServerSyncClient, everyPushFailsWithoutConnection)
{
    NoServerSyncClient client;
    try {
        // Even an empty batch fails, so a caller can't mistake the lack of a server for a
        // successful push.
        waitForTask(client.push({}));
        FAIL() << "there is no server";
    } catch (const UserError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("sin conexión"));
    }
}

} // namespace
