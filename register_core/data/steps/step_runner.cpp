/*
 * Runs a long loop in batches, giving the event loop a turn between them. Starting a loop only
 * schedules it; each batch then runs items until the count, the time, a cancel or a failure stops
 * it, reports progress, and either schedules the next batch or ends the job. The loop's state is
 * shared with the scheduled callback, so it lives on between turns even if the job object is
 * deleted.
 */
#include "data/steps/step_runner.h"

#include <QElapsedTimer>
#include <QTimer>

#include <exception>

namespace {

QString messageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &known) {
        return QString::fromUtf8(known.what());
    } catch (...) {
        return QStringLiteral("Error desconocido.");
    }
}

} // namespace

struct StepRunner::Running
{
    StepWork work;
    QPointer<StepJob> job;
    // Runs ahead of the job's done count during a batch; the two are brought level once the batch
    // has returned or failed.
    int next = 0;
};

StepRunner::StepRunner(StepPacing pacing, QObject *parent)
    : QObject(parent)
    , _pacing(std::move(pacing))
{
    if (!_pacing.nextTurn) {
        _pacing.nextTurn = [this](std::function<void()> next) {
            QTimer::singleShot(0, this, std::move(next));
        };
    }
}

StepRunner::~StepRunner()
{
    *_alive = false;
}

QPointer<StepJob> StepRunner::start(StepWork work)
{
    auto running = std::make_shared<Running>();
    // The total has to be read here, before the work is moved away on the next line.
    running->job = new StepJob(work.total, this);
    running->work = std::move(work);
    ++_running;
    schedule(running);
    return running->job;
}

bool StepRunner::isBusy() const
{
    return _running > 0;
}

void StepRunner::schedule(const std::shared_ptr<Running> &running)
{
    // A pacing function handed in may keep this callback longer than the runner lives, so the flag
    // is checked before `this` is touched.
    _pacing.nextTurn([this, alive = std::weak_ptr<bool>(_alive), running] {
        const std::shared_ptr<bool> still = alive.lock();
        if (still && *still) {
            runBatch(running);
        }
    });
}

void StepRunner::runBatch(const std::shared_ptr<Running> &running)
{
    StepJob *job = running->job;
    StepWork &work = running->work;
    if (!job) {
        end(running, {});
        return;
    }
    const int batchStart = running->next;
    const int passedOverBefore = job->_passedOver;
    std::exception_ptr stepFailure;
    const auto runItems = [&] {
        QElapsedTimer elapsed;
        elapsed.start();
        while (running->next < work.total && !job->_cancelled
               && running->next - batchStart < _pacing.batchItems
               && (running->next == batchStart || elapsed.elapsed() < _pacing.batchTime.count())) {
            try {
                work.step(running->next);
            } catch (const StepPassedOver &) {
                ++job->_passedOver;
            } catch (...) {
                // The batch keeps the items before this one.
                stepFailure = std::current_exception();
                return;
            }
            ++running->next;
        }
    };
    try {
        if (work.batch) {
            work.batch(runItems);
        } else {
            runItems();
        }
    } catch (...) {
        // The commit itself failed: nothing of this batch stayed.
        running->next = batchStart;
        job->_done = batchStart;
        job->_passedOver = passedOverBefore;
        emit job->progressed(job->_done, job->_total);
        end(running, messageOf(std::current_exception()));
        return;
    }
    if (running->next != job->_done) {
        job->_done = running->next;
        emit job->progressed(job->_done, job->_total);
    }
    if (stepFailure) {
        end(running, messageOf(stepFailure));
        return;
    }
    // Checked after progress is reported, so a listener may cancel from there. A cancel during the
    // last batch also skips `finish`.
    if (job->_cancelled) {
        end(running, {});
        return;
    }
    if (running->next < work.total) {
        schedule(running);
        return;
    }
    QString failure;
    if (work.finish) {
        try {
            work.finish();
        } catch (...) {
            failure = messageOf(std::current_exception());
        }
    }
    end(running, failure);
}

void StepRunner::end(const std::shared_ptr<Running> &running, QString failure)
{
    // Lowered before the job is looked at, so a deleted job still frees its place and isBusy() is
    // up to date when `ended` is emitted.
    --_running;
    StepJob *job = running->job;
    if (!job) {
        return;
    }
    job->_failure = std::move(failure);
    job->_ended = true;
    emit job->ended();
    // Listeners read the job inside `ended`; it goes one turn later.
    job->deleteLater();
}
