#include "data/sync/sync_stream_client.h"

#include "data/sync/sse_parser.h"
#include "data/sync/sync_connectivity.h"
#include "data/sync/sync_network_error.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/wait_for_task.h"

#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

TEST(SseParser, joinsDataLinesAndSkipsComments)
{
    std::vector<std::pair<QString, QString>> events;
    SseParser parser([&](const QString &name, const QString &data) { events.emplace_back(name, data); });
    parser.feed(": hola\nevent:  changed \ndata:    {\"cursor\":\ndata: \"7\"}\r\n\r\n");
    parser.feed("data: sin nombre");
    parser.feed("\n\nevent: hello\n\n");
    parser.feed("data: partido en dos \xc3");
    parser.feed("\xb1\n\n");
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("changed"), QStringLiteral("{\"cursor\":\n\"7\"}")},
        {QStringLiteral("message"), QStringLiteral("sin nombre")},
        {QStringLiteral("hello"), QString()},
        {QStringLiteral("message"), QStringLiteral("partido en dos ñ")}};
    EXPECT_EQ(events, expected);
}

TEST(SseParser, countsCompleteLinesAndRefusesALineOrAnEventWithoutEnd)
{
    int dispatched = 0;
    SseParser parser([&](const QString &, const QString &) { ++dispatched; });
    EXPECT_EQ(parser.feed("data: uno\ndata: do"), 1);
    EXPECT_EQ(parser.feed("s\n\n"), 2);
    EXPECT_EQ(dispatched, 1);

    SseParser endlessLine([](const QString &, const QString &) {});
    const QByteArray half(SseParser::maxLineBytes / 2, 'x');
    endlessLine.feed("data: " + half);
    EXPECT_THROW(endlessLine.feed(half), SyncNetworkError);

    // Short lines, but one event that never ends.
    SseParser endlessEvent([](const QString &, const QString &) {});
    const QByteArray line = "data: " + QByteArray(1000, 'x') + "\n";
    EXPECT_THROW(
        {
            for (qsizetype sent = 0; sent <= 2 * SseParser::maxEventBytes; sent += line.size()) {
                endlessEvent.feed(line);
            }
        },
        SyncNetworkError);
}

TEST(SyncStreamClient, announcedCursorIsNewerUnlessBothAreNumbersAndTheStoredIsAhead)
{
    struct Row
    {
        const char *announced;
        std::optional<QString> stored;
        bool newer;
    };
    const Row rows[] = {{"120", QStringLiteral("118"), true},
                        {"120", QStringLiteral("120"), false},
                        {"99", QStringLiteral("120"), false},
                        {"120", QStringLiteral("abc"), true},
                        {"120", std::nullopt, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.announced);
        EXPECT_EQ(SyncStreamClient::isNewer(QString::fromUtf8(row.announced), row.stored), row.newer);
    }
    EXPECT_EQ(SyncStreamClient::backoffStep(0), milliseconds(1000));
    EXPECT_EQ(SyncStreamClient::backoffStep(4), milliseconds(16000));
    EXPECT_EQ(SyncStreamClient::backoffStep(9), milliseconds(30000));
}

class SyncStreamClientTest : public ::testing::Test
{
public:
    // Public: GoogleTest deletes each case through a pointer to its fixture.
    ~SyncStreamClientTest() override
    {
        if (_client) {
            waitForTask(_client->stop());
        }
    }

protected:
    SyncStreamClientTest()
    {
        _server.addToken("secreto", "register-a");
        _server.setActiveRegisters(3);
        _server.start();
    }

    void startClient()
    {
        SyncStreamClient::Callbacks callbacks;
        callbacks.currentCursor = [this] { return _stored; };
        callbacks.onActiveRegisters = [this](int count) { _active.push_back(count); };
        callbacks.onChanged = [this](const QString &cursor) { _changed.push_back(cursor); };
        callbacks.onConnected = [this] { ++_connections; };
        _client = std::make_unique<SyncStreamClient>(SyncServerAddress::parse(_server.base()),
                                                     QStringLiteral("secreto"), _connectivity, callbacks,
                                                     _timers, _random);
        _client->start();
    }

    // The reconnect wait, once the last attempt has ended and the loop waits for nothing else.
    std::optional<milliseconds> backOffWait() const
    {
        const std::vector<milliseconds> running = _timers.activeIntervals();
        if (_client->isConnected() || running.size() != 1 || running[0] == SyncStreamClient::openLimit) {
            return std::nullopt;
        }
        return running[0];
    }

    FakeSyncServer _server;
    FakeClock _clock;
    FakeRandom _random;
    FakeTimerFactory _timers;
    SyncConnectivity _connectivity{_clock, _timers};
    std::unique_ptr<SyncStreamClient> _client;
    std::optional<QString> _stored = QStringLiteral("0");
    std::vector<int> _active;
    std::vector<QString> _changed;
    int _connections = 0;
};

TEST_F(SyncStreamClientTest, helloGivesTheActiveRegistersAndChangedAsksForAPull)
{
    startClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_active.empty(); }));
    EXPECT_EQ(_active, std::vector<int>{3});
    EXPECT_TRUE(_changed.empty()) << "the hello's cursor equals the stored one";
    EXPECT_TRUE(_client->isConnected());
    EXPECT_TRUE(_connectivity.isStreamConnected());
    EXPECT_EQ(_connections, 1);

    _server.addEvent(Json{{"id", "e1"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_changed.empty(); }));
    EXPECT_EQ(_changed, std::vector<QString>{QStringLiteral("1")});
}

TEST_F(SyncStreamClientTest, aDroppedStreamReconnectsAfterTheBackOff)
{
    startClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _connections == 1; }));
    _server.dropStreams();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_client->isConnected(); }));
    EXPECT_FALSE(_connectivity.isStreamConnected());
    // After an open stream ends, the next attempt waits half a second to one second.
    const auto waits = _timers.activeIntervals();
    ASSERT_EQ(waits.size(), 1U);
    EXPECT_GE(waits[0], milliseconds(500));
    EXPECT_LE(waits[0], milliseconds(1000));
    _timers.fire(waits[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return _connections == 2; }));
}

TEST_F(SyncStreamClientTest, aRefusedStreamWaitsFiveMinutesUnlessNudged)
{
    _server.failWith(FakeSyncServer::Stage::stream, 404, "no hay");
    startClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _timers.hasActive(SyncStreamClient::unavailableWait); }));
    EXPECT_TRUE(_connectivity.lastContact().has_value());
    _client->nudge();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _connections == 1; }));
}

TEST_F(SyncStreamClientTest, silenceOfFiftySecondsDropsTheConnection)
{
    startClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _connections == 1; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return _timers.hasActive(SyncStreamClient::silenceLimit); }));
    _timers.fire(SyncStreamClient::silenceLimit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_client->isConnected(); }));
    // The first failed attempt waits half a second to a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_timers.activeIntervals().empty(); }));
    EXPECT_LE(_timers.activeIntervals().front(), milliseconds(1000));
}

// Bytes that never finish a line are silence: the clock restarts on complete lines only.
TEST_F(SyncStreamClientTest, aStreamWithoutLineBreaksIsSilentAfterFiftySeconds)
{
    _server.misbehave(FakeSyncServer::Stage::stream, FakeSyncServer::Misbehaviour::lineless);
    startClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _client->isConnected() && _server.misbehavedBytes() > 100; }));
    _timers.advance(milliseconds(30000));
    const std::size_t seen = _server.misbehavedBytes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _server.misbehavedBytes() > seen + 100; }));
    EXPECT_TRUE(_client->isConnected()) << "thirty seconds are not silence yet";
    _timers.advance(milliseconds(21000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_client->isConnected(); }));
    // It tries again after the back-off, as after any failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_timers.activeIntervals().empty(); }));
    EXPECT_LE(_timers.activeIntervals().front(), milliseconds(1000));
    EXPECT_EQ(_connections, 0) << "a stream that never finished a line runs no sync";
}

// A hostile server accepts every stream and floods one endless line into it. Each is cut at the
// line's cap; the 200 that opened it is no sign of a working server, so the waits keep growing
// and no connection runs a full sync, until a stream that really speaks starts the series over.
TEST_F(SyncStreamClientTest, anEndlessLineIsCutAndItsReconnectsBackOffWithoutSyncing)
{
    const std::pair<int, int> waits[] = {
        {500, 1000}, {1000, 2000}, {2000, 4000}, {4000, 8000}, {8000, 16000}};
    for (std::size_t flood = 0; flood < std::size(waits); ++flood) {
        _server.misbehave(FakeSyncServer::Stage::stream, FakeSyncServer::Misbehaviour::endless);
    }
    startClient();
    for (const auto &[shortest, longest] : waits) {
        SCOPED_TRACE(shortest);
        ASSERT_TRUE(QTest::qWaitFor([&] { return backOffWait().has_value(); }));
        const milliseconds wait = *backOffWait();
        EXPECT_GE(wait, milliseconds(shortest));
        EXPECT_LE(wait, milliseconds(longest));
        EXPECT_EQ(_connections, 0);
        _timers.fire(wait);
    }
    // No time passed on any of them: the line's size alone ended each, long before the memory
    // filled (what the server counts includes what the sockets buffered).
    EXPECT_LT(_server.misbehavedBytes(), std::size(waits) * 64U * 1024 * 1024);

    // The server now speaks: its hello resets the back-off and runs the one sync of a connection,
    // and when that stream dies the next attempt comes after the first step again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return _connections == 1 && !_active.empty(); }));
    _server.dropStreams();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backOffWait().has_value(); }));
    EXPECT_GE(*backOffWait(), milliseconds(500));
    EXPECT_LE(*backOffWait(), milliseconds(1000));
}

TEST_F(SyncStreamClientTest, stopEndsTheLoopAndStartTwiceRunsOne)
{
    startClient();
    _client->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _connections == 1; }));
    EXPECT_EQ(_server.openStreams(), 1);
    waitForTask(_client->stop());
    EXPECT_FALSE(_client->isRunning());
    EXPECT_FALSE(_client->isConnected());
    waitForTask(_client->stop());
}

} // namespace
