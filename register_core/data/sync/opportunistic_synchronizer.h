#pragma once

#include "data/sync/sync_report.h"

#include <QMetaObject>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class EventStoreSqlite;
class PullSynchronizer;
class RandomSource;
class PushSynchronizer;
class Timer;
class TimerFactory;
struct SyncStatus;

// Decides when the register talks to the server: a cycle (push, then a full pull) every 30 s,
// backing off after failed cycles, and a push as soon as new work is recorded.
class OpportunisticSynchronizer final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds period{30000};

    OpportunisticSynchronizer(PullSynchronizer &pull, PushSynchronizer &queue, EventStoreSqlite &events,
                              TimerFactory &timers, RandomSource &random, QObject *parent = nullptr);
    ~OpportunisticSynchronizer() override;

    void start();
    // A cycle in progress runs to its end.
    void stop();
    QCoro::Task<SyncReport> syncNow();

    int consecutiveFailures() const { return _consecutiveFailures; }
    bool isRunning() const { return _running; }
    // The wait before the next timer run: 30 s, or the back-off step with jitter.
    std::chrono::milliseconds nextDelay();
    // A delay within ±25 % of the step, for `unit` in [0, 1).
    static std::chrono::milliseconds withJitter(std::chrono::milliseconds step, double unit);

private:
    QCoro::Task<> timerRun();
    void onQueueStatus(const SyncStatus &status);

    PullSynchronizer &_pull;
    PushSynchronizer &_queue;
    EventStoreSqlite &_events;
    TimerFactory &_timers;
    RandomSource &_random;
    std::unique_ptr<Timer> _timer;
    QMetaObject::Connection _statusSubscription;
    bool _running = false;
    int _consecutiveFailures = 0;
    qint64 _lastPending = 0;
};
