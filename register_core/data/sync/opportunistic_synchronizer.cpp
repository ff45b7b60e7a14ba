/*
 * Runs push-then-pull cycles from a single-shot timer that timerRun arms again after each run.
 * syncNow holds _running across its awaits and turns the outcome into _consecutiveFailures, from
 * which nextDelay picks the following wait. Apart from the cycles, a rise in the queue's pending
 * count starts a push of its own. Both triggers need start first, while syncNow can also be called
 * directly.
 */
#include "opportunistic_synchronizer.h"

#include "data/events/event_store_sqlite.h"
#include "data/sync/pull_synchronizer.h"
#include "data/sync/push_synchronizer.h"
#include "data/sync/sync_random.h"
#include "net/timer_factory.h"

#include <QLoggingCategory>
#include <QPointer>

#include <array>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(schedulerLog, "lumaro.sync.scheduler")

constexpr std::array<int, 4> backoffSeconds{5, 15, 60, 180};

QCoro::Task<> pushQuietly(PushSynchronizer *queue)
{
    // The queue keeps its own failures; nothing may escape a task nobody awaits.
    try {
        co_await queue->sync();
    } catch (const std::exception &error) {
        qCWarning(schedulerLog) << "la subida falló:" << error.what();
    }
}

} // namespace

OpportunisticSynchronizer::OpportunisticSynchronizer(PullSynchronizer &pull, PushSynchronizer &queue,
                                                     EventStoreSqlite &events, TimerFactory &timers,
                                                     RandomSource &random, QObject *parent)
    : QObject(parent)
    , _pull(pull)
    , _queue(queue)
    , _events(events)
    , _timers(timers)
    , _random(random)
{
}

OpportunisticSynchronizer::~OpportunisticSynchronizer() = default;

void OpportunisticSynchronizer::start()
{
    if (_timer) {
        return;
    }
    _statusSubscription = connect(&_queue, &PushSynchronizer::statusChanged, this,
                                  [this](const SyncStatus &status) { onQueueStatus(status); });
    // The task handle is dropped at once; the coroutine has already started and goes on without
    // it.
    _timer = _timers.create([this] { [[maybe_unused]] QCoro::Task<> run = timerRun(); });
    _timer->start(period, TimerMode::singleShot);
}

void OpportunisticSynchronizer::stop()
{
    // The empty _timer also tells a timerRun still in progress not to arm another run, and lets
    // start work again.
    _timer.reset();
    disconnect(_statusSubscription);
}

QCoro::Task<SyncReport> OpportunisticSynchronizer::syncNow()
{
    // A second caller gets the pending count straight away instead of waiting for the running
    // cycle, and the failure count stays as it is.
    if (_running) {
        co_return SyncReport::alreadyRunning(_events.pendingCount());
    }
    _running = true;
    QPointer<OpportunisticSynchronizer> alive(this);
    std::vector<std::exception_ptr> errors;
    bool reached = false;
    try {
        const bool pushed = co_await _queue.sync();
        if (!pushed && _queue.lastError()) {
            errors.push_back(_queue.lastError());
        }
        try {
            co_await _pull.sync(false);
            reached = true;
        } catch (...) {
            errors.push_back(std::current_exception());
        }
    } catch (...) {
        if (alive) {
            _running = false;
        }
        throw;
    }
    // The object may have been destroyed during the pull, so members are left alone from here on.
    if (!alive) {
        co_return SyncReport{};
    }
    // The pull alone decides this: a push that failed before a successful pull is reported but
    // still resets the back-off.
    _consecutiveFailures = reached ? 0 : _consecutiveFailures + 1;
    _running = false;
    co_return SyncReport::from(errors, _events.pendingCount(), _queue.failedCount(), _queue.uploadedCount());
}

std::chrono::milliseconds OpportunisticSynchronizer::withJitter(std::chrono::milliseconds step, double unit)
{
    const double ms = static_cast<double>(step.count());
    // Maps unit 0 to -25 %, 0.5 to no change and values near 1 to almost +25 %. A step of 60000 ms
    // with unit 0.9 gains 12000 ms and becomes 72 s.
    const auto jitter = static_cast<qint64>(std::round(ms * 0.25 * (2 * unit - 1)));
    return std::chrono::milliseconds(std::max<qint64>(0, step.count() + jitter));
}

std::chrono::milliseconds OpportunisticSynchronizer::nextDelay()
{
    if (_consecutiveFailures == 0) {
        return period;
    }
    // The first failure takes index 0, a 5 s step; from the fourth on the index stays at 3, so
    // seven failures still give 180 s.
    const auto index =
        static_cast<std::size_t>(std::min<int>(_consecutiveFailures, backoffSeconds.size()) - 1);
    return withJitter(std::chrono::seconds(backoffSeconds.at(index)), unitRandom(_random));
}

QCoro::Task<> OpportunisticSynchronizer::timerRun()
{
    QPointer<OpportunisticSynchronizer> alive(this);
    try {
        co_await syncNow();
    } catch (const std::exception &error) {
        qCWarning(schedulerLog) << "la sincronización programada falló:" << error.what();
    }
    if (alive && _timer) {
        _timer->start(nextDelay(), TimerMode::singleShot);
    }
}

void OpportunisticSynchronizer::onQueueStatus(const SyncStatus &status)
{
    // Only a rise starts a push: going from 3 to 4 does, while falling from 4 to 3 only updates
    // the remembered count.
    if (status.pendingCount > _lastPending) {
        [[maybe_unused]] QCoro::Task<> push = pushQuietly(&_queue);
    }
    _lastPending = status.pendingCount;
}
