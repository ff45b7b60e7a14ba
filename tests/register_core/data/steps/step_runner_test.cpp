/*
 * Drives StepRunner, which splits a list of numbered steps into batches and runs each batch on a
 * later turn of the event loop. ManualTurns replaces the loop with a queue the test advances by
 * hand, FakeStore plays the transaction around a batch, and Seen collects the job's signals.
 * Together they show what is kept, what is reported and when the job ends after success, a failing
 * item, a failed commit, a cancel or the loss of the runner. The last test uses the real event
 * loop.
 */
#include "data/steps/step_runner.h"

#include <QCoreApplication>

#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

// Turns of the event loop that the test runs one at a time.
struct ManualTurns
{
    std::deque<std::function<void()>> pending;

    StepPacing pacing(int batchItems)
    {
        StepPacing pace;
        pace.batchItems = batchItems;
        // An hour is never reached in a test, so only the item count closes a batch and the
        // results do not depend on the speed of the machine.
        pace.batchTime = std::chrono::hours(1);
        // The callback holds a pointer to this object, so ManualTurns must outlive the runner; the
        // tests declare it first.
        pace.nextTurn = [this](std::function<void()> next) { pending.push_back(std::move(next)); };
        return pace;
    }
    bool turn()
    {
        if (pending.empty()) {
            return false;
        }
        // The turn leaves the queue before it runs, because running it may queue the next one.
        std::function<void()> next = std::move(pending.front());
        pending.pop_front();
        next();
        return true;
    }
    void runAll()
    {
        while (turn()) {
        }
    }
};

// A batch unit that keeps what its items wrote only when the whole run returns, like a transaction.
struct FakeStore
{
    std::vector<int> kept;
    std::vector<int> open;
    bool failCommit = false;

    EventUnit unit()
    {
        // If work throws, the exception passes through before the insert and nothing of that batch
        // is kept. A failed commit has the same effect after all the items have run.
        return [this](const std::function<void()> &work) {
            open.clear();
            work();
            if (failCommit) {
                open.clear();
                throw std::runtime_error("disco lleno");
            }
            kept.insert(kept.end(), open.begin(), open.end());
            open.clear();
        };
    }
};

struct Seen
{
    std::vector<std::pair<int, int>> progress;
    int ended = 0;
};

void watch(const QPointer<StepJob> &job, Seen &seen)
{
    // Connecting after start misses no signal, because the first batch waits for a later turn.
    QObject::connect(job, &StepJob::progressed,
                     [&seen](int done, int total) { seen.progress.emplace_back(done, total); });
    QObject::connect(job, &StepJob::ended, [&seen] { ++seen.ended; });
}

} // namespace

TEST(StepRunnerTest, runsTheItemsInBatchesOnLaterTurnsAndFinishesOnce)
{
    ManualTurns turns;
    StepRunner runner(turns.pacing(2));
    FakeStore store;
    std::vector<int> finishedAfter;
    StepWork work;
    work.total = 5;
    work.step = [&store](int index) { store.open.push_back(index); };
    work.batch = store.unit();
    // Copies what is kept at the moment finish runs, which shows that the last batch was committed
    // before it.
    work.finish = [&] { finishedAfter = store.kept; };
    const QPointer<StepJob> job = runner.start(std::move(work));
    Seen seen;
    watch(job, seen);

    EXPECT_TRUE(store.kept.empty()) << "nothing runs inside start";
    EXPECT_TRUE(runner.isBusy());
    ASSERT_TRUE(turns.turn());
    EXPECT_EQ(store.kept, (std::vector<int>{0, 1}));
    EXPECT_EQ(job->done(), 2);
    turns.runAll();

    EXPECT_EQ(store.kept, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(finishedAfter, store.kept);
    // Progress is reported once per committed batch, so five items in batches of two give 2, 4 and
    // 5.
    EXPECT_EQ(seen.progress, (std::vector<std::pair<int, int>>{{2, 5}, {4, 5}, {5, 5}}));
    EXPECT_EQ(seen.ended, 1);
    EXPECT_FALSE(runner.isBusy());
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->isEnded());
    EXPECT_TRUE(job->failure().isEmpty());
    // An ended job is deleted through a deferred event. No event loop runs here, so the event is
    // delivered by hand; until then the job can still be read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(job) << "the runner lets an ended job go";
}

TEST(StepRunnerTest, aFailingItemKeepsTheItemsBeforeItAndStopsTheRest)
{
    ManualTurns turns;
    // A batch of 10 puts all three items in one unit. Item 0 is kept only if the failure of item 1
    // does not escape through the unit, which would discard the whole batch.
    StepRunner runner(turns.pacing(10));
    FakeStore store;
    bool finished = false;
    StepWork work;
    work.total = 3;
    work.step = [&store](int index) {
        if (index == 1) {
            throw std::runtime_error("no se pudo guardar");
        }
        store.open.push_back(index);
    };
    work.batch = store.unit();
    work.finish = [&finished] { finished = true; };
    const QPointer<StepJob> job = runner.start(std::move(work));
    Seen seen;
    watch(job, seen);
    turns.runAll();

    EXPECT_EQ(store.kept, std::vector<int>{0});
    EXPECT_EQ(seen.progress, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(job->failure(), QStringLiteral("no se pudo guardar"));
    EXPECT_FALSE(finished);
    EXPECT_EQ(seen.ended, 1);
}

TEST(StepRunnerTest, aBatchWhoseCommitFailsCountsNoneOfItsItems)
{
    ManualTurns turns;
    StepRunner runner(turns.pacing(2));
    FakeStore store;
    StepWork work;
    work.total = 4;
    work.step = [&store](int index) { store.open.push_back(index); };
    work.batch = store.unit();
    const QPointer<StepJob> job = runner.start(std::move(work));
    Seen seen;
    watch(job, seen);
    turns.turn();
    // The first batch is already committed, so only items 2 and 3 are lost and done stays at 2.
    store.failCommit = true;
    turns.runAll();

    EXPECT_EQ(store.kept, (std::vector<int>{0, 1}));
    EXPECT_EQ(job->done(), 2);
    EXPECT_EQ(job->failure(), QStringLiteral("disco lleno"));
    EXPECT_EQ(seen.ended, 1);
}

TEST(StepRunnerTest, aCancelOrTheRunnerGoingStopsBeforeTheNextItem)
{
    ManualTurns turns;
    std::vector<int> ran;
    const auto counting = [&ran] {
        StepWork work;
        work.total = 4;
        work.step = [&ran](int index) { ran.push_back(index); };
        return work;
    };
    {
        StepRunner runner(turns.pacing(1));
        const QPointer<StepJob> job = runner.start(counting());
        turns.turn();
        // The next turn is already queued when the cancel comes; it must end the job without
        // running item 1, and a cancel is not reported as a failure.
        job->cancel();
        turns.runAll();
        EXPECT_EQ(ran, std::vector<int>{0});
        EXPECT_TRUE(job->isEnded());
        EXPECT_TRUE(job->wasCancelled());
        EXPECT_TRUE(job->failure().isEmpty());
    }
    ran.clear();
    QPointer<StepJob> orphan;
    {
        StepRunner runner(turns.pacing(1));
        orphan = runner.start(counting());
        turns.turn();
    }
    // The queue still holds a callback made by the destroyed runner, so that callback has to
    // notice that its job is gone.
    EXPECT_FALSE(orphan) << "the job goes with its runner";
    turns.runAll();
    EXPECT_EQ(ran, std::vector<int>{0}) << "a turn scheduled before the runner went does nothing";
}

TEST(StepRunnerTest, byDefaultEachBatchWaitsForTheEventLoop)
{
    StepPacing pacing;
    pacing.batchItems = 1;
    StepRunner runner(pacing);
    std::vector<int> ran;
    // Neither batch nor finish is set, so a job must also complete without them.
    StepWork work;
    work.total = 2;
    work.step = [&ran](int index) { ran.push_back(index); };
    const QPointer<StepJob> job = runner.start(std::move(work));
    EXPECT_TRUE(ran.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<int>{0});
    // The limit of 10 turns makes a stalled runner fail the test instead of hanging it. The
    // pointer is checked first because it becomes null once the job is deleted.
    for (int turn = 0; turn < 10 && job && !job->isEnded(); ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1}));
}
