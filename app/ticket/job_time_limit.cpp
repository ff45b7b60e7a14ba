#include "ticket/job_time_limit.h"

#include "net/timer_factory.h"

#include <QObject>
#include <qcoro/qcorosignal.h>

#include <exception>
#include <memory>

namespace {

// Who came first, the job or the clock; shared with the job, which may finish after the wait.
class Race final : public QObject
{
    Q_OBJECT

public:
    bool settled = false;
    bool timedOut = false;
    std::exception_ptr error;

    void settle()
    {
        if (!settled) {
            settled = true;
            emit finished();
        }
    }

signals:
    void finished();
};

// Not awaited by anyone: it records the job's end in the race and lets no exception out.
QCoro::Task<> runJob(QCoro::Task<> job, std::shared_ptr<Race> race)
{
    try {
        co_await job;
    } catch (...) {
        if (!race->settled) {
            race->error = std::current_exception();
        }
    }
    race->settle();
}

} // namespace

QCoro::Task<> withTimeLimit(QCoro::Task<> job, TimerFactory &timers, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<Race>();
    // Settled from the event loop, not inside the timer's own call: the wait ends by destroying
    // the timer.
    std::unique_ptr<Timer> timer = timers.create([race] {
        QMetaObject::invokeMethod(
            race.get(),
            [race] {
                if (!race->settled) {
                    race->timedOut = true;
                    race->settle();
                }
            },
            Qt::QueuedConnection);
    });
    timer->start(limit, TimerMode::singleShot);
    runJob(std::move(job), race);
    if (!race->settled) {
        co_await qCoro(race.get(), &Race::finished);
    }
    if (race->timedOut) {
        throw JobTimedOut();
    }
    if (race->error) {
        std::rethrow_exception(race->error);
    }
}

#include "job_time_limit.moc"
