/*
 * Checks the scheduler that runs sync cycles by itself: how long it waits between cycles, how
 * failures stretch that wait, and what a caller gets back from a cycle. A test register talks to a
 * fake server, while timers and randomness are fakes, so a wait ends when the test fires it and
 * not by the clock. Cycles finish asynchronously, so the tests turn the Qt event loop until the
 * wanted state shows and only then assert.
 */
#include "data/sync/opportunistic_synchronizer.h"

#include "support/sync_test_register.h"
#include "support/wait_for_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

class OpportunisticSynchronizerTest : public ::testing::Test
{
protected:
    OpportunisticSynchronizerTest() { _server.start(); }

    // Declaration order matters: the register is built on the server, and the scheduler on the
    // register, the timers and the random source.
    FakeSyncServer _server;
    SyncTestRegister _register{_server, QStringLiteral("register-a"), QStringLiteral("A1"), 1};
    FakeTimerFactory _timers;
    FakeRandom _random{5};
    OpportunisticSynchronizer _scheduler{_register.pull, _register.queue, _register.events, _timers, _random};
};

TEST_F(OpportunisticSynchronizerTest, failedCyclesBackOffAndASuccessfulOneReturnsToThirtySeconds)
{
    _scheduler.start();
    EXPECT_EQ(_timers.activeIntervals(), std::vector<milliseconds>{milliseconds(30000)});

    const milliseconds steps[] = {milliseconds(5000), milliseconds(15000), milliseconds(60000),
                                  milliseconds(180000)};
    // Four failures for four steps, so the fifth cycle is the first to succeed.
    _server.failWith(FakeSyncServer::Stage::pull, 503, "mantenimiento", 4);
    for (const milliseconds step : steps) {
        SCOPED_TRACE(step.count());
        _timers.fireAtLeast(milliseconds(1));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !_scheduler.isRunning() && !_timers.activeIntervals().empty(); }));
        // The wait above also asks for an active timer because front() needs a non-empty list.
        const milliseconds next = _timers.activeIntervals().front();
        EXPECT_GE(next.count(), step.count() * 3 / 4);
        EXPECT_LE(next.count(), step.count() * 5 / 4);
    }
    _timers.fireAtLeast(milliseconds(1));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !_scheduler.isRunning() && !_timers.activeIntervals().empty(); }));
    EXPECT_EQ(_scheduler.consecutiveFailures(), 0);
    EXPECT_EQ(_timers.activeIntervals(), std::vector<milliseconds>{milliseconds(30000)});
}

TEST_F(OpportunisticSynchronizerTest, jitterStaysWithinAQuarterOfTheStep)
{
    // A draw of 0 takes a quarter off and 0.5 changes nothing. A draw just under 1 gives 5000 *
    // 1.25 = 6250, rounded and not cut to 6249.
    EXPECT_EQ(OpportunisticSynchronizer::withJitter(milliseconds(180000), 0.0), milliseconds(135000));
    EXPECT_EQ(OpportunisticSynchronizer::withJitter(milliseconds(180000), 0.5), milliseconds(180000));
    EXPECT_EQ(OpportunisticSynchronizer::withJitter(milliseconds(5000), 0.9999999), milliseconds(6250));
}

TEST_F(OpportunisticSynchronizerTest, aCycleReportsWhatItPushedAndASecondCallDuringItIsAlreadyRunning)
{
    _register.recordSale(QStringLiteral("p-1"), 1, QStringLiteral("A1-000001"));
    _server.hang(FakeSyncServer::Stage::push);
    QCoro::Task<SyncReport> cycle = _scheduler.syncNow();
    // The push must be held at the server before the second call, or the two calls might not
    // overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return _server.isHolding(); }));

    const SyncReport busy = waitForTask(_scheduler.syncNow());
    EXPECT_EQ(busy.outcome, SyncOutcome::alreadyRunning);
    EXPECT_EQ(busy.pending, 1);

    _server.release();
    const SyncReport report = waitForTask(std::move(cycle));
    EXPECT_EQ(report.outcome, SyncOutcome::uploaded);
    EXPECT_EQ(report.uploaded, 1);
    EXPECT_EQ(report.pending, 0);
}

TEST_F(OpportunisticSynchronizerTest, newWorkIsPushedAtOnce)
{
    _scheduler.start();
    _register.recordSale(QStringLiteral("p-1"), 1, QStringLiteral("A1-000001"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return _register.events.pendingCount() == 0; }));
    EXPECT_EQ(_server.pushRequests(), 1);
}

} // namespace
