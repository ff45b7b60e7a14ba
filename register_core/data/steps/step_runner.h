#pragma once

#include "data/events/events_types.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// Long loops over many items (moving a department's products, applying a bulk change) run here
// rather than in the screen that asked for them: the runner belongs to the open register, so a
// loop outlives its screen, and it hands the event loop a turn between batches, so progress
// paints and the register keeps answering.
//
// How to use it:
//   StepWork work;
//   work.total = static_cast<int>(ids.size());
//   work.step = [&](int index) { save(ids[index]); };   // one item; throwing stops the loop
//   work.batch = [&log](const auto &run) { log.recordTogether(run); };  // optional: one commit
//   work.finish = [] { ... };                               // optional: after the last item
//   QPointer<StepJob> job = reg.steps().start(std::move(work));
//   QObject::connect(job, &StepJob::progressed, screen, ...);  // (done, total)
//   QObject::connect(job, &StepJob::ended, screen, ...);       // then read job->failure()
// The screen keeps only the QPointer: it is null once the job ended and was let go, or the
// register closed. A step that writes more than once makes itself one unit (the product saver
// already does), because a failing step stops the loop but the batch keeps the items before it.

// Thrown by a step that finds nothing left to do for its item (a product gone since the plan): the
// loop goes on, and the job counts the item as passed over rather than done.
struct StepPassedOver final : std::exception
{
    const char *what() const noexcept override { return "passed over"; }
};

struct StepWork
{
    int total = 0;
    // Does item `index` (0 to total − 1), in order. An exception stops the loop at that item.
    std::function<void(int index)> step;
    // Wraps a run of items, such as one transaction for many saves; none runs each step bare.
    EventUnit batch;
    // Runs once after the last item, inside no batch; not after a failure. Its exception is the
    // job's failure.
    std::function<void()> finish;
};

// One running loop. It counts the items done and keeps the first error's message.
class StepJob final : public QObject
{
    Q_OBJECT

public:
    // Items gone through, those passed over included.
    int done() const { return _done; }
    // Of those, the items whose step had nothing left to do.
    int passedOver() const { return _passedOver; }
    int total() const { return _total; }
    bool isEnded() const { return _ended; }
    // The message of the error that stopped the loop; empty when it went through or is running.
    const QString &failure() const { return _failure; }
    // Stops before the next item; the items done stay. The job ends with no failure.
    void cancel() { _cancelled = true; }
    bool wasCancelled() const { return _cancelled; }

signals:
    void progressed(int done, int total);
    // Once, after the last item, a failure or a cancel.
    void ended();

private:
    friend class StepRunner;
    explicit StepJob(int total, QObject *parent)
        : QObject(parent)
        , _total(total)
    {
    }

    int _done = 0;
    int _passedOver = 0;
    int _total = 0;
    bool _ended = false;
    bool _cancelled = false;
    QString _failure;
};

// How much runs before the event loop gets a turn.
struct StepPacing
{
    int batchItems = 200;
    std::chrono::milliseconds batchTime{40};
    // Schedules the next batch; by default a zero timer of the event loop. Tests hand in their own
    // to run each turn by hand.
    std::function<void(std::function<void()> next)> nextTurn;
};

class StepRunner final : public QObject
{
    Q_OBJECT

public:
    explicit StepRunner(StepPacing pacing = {}, QObject *parent = nullptr);
    ~StepRunner() override;

    // Starts the loop; its first batch runs on the next turn of the event loop, never inside this
    // call. The job belongs to the runner and is deleted one turn after it ended.
    QPointer<StepJob> start(StepWork work);
    // Whether some loop has not ended yet.
    bool isBusy() const;

private:
    struct Running;
    void runBatch(const std::shared_ptr<Running> &running);
    void schedule(const std::shared_ptr<Running> &running);
    void end(const std::shared_ptr<Running> &running, QString failure);

    StepPacing _pacing;
    int _running = 0;
    // Cleared when the runner goes, so a turn already scheduled does nothing.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
