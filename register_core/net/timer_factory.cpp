/*
 * Wraps QTimer behind the Timer interface and starts the pair of timers that a delayed, repeating
 * task needs.
 */
#include "timer_factory.h"

#include <QTimer>

namespace {

class QtTimer final : public Timer
{
public:
    explicit QtTimer(std::function<void()> callback)
    {
        // The timer is also the context object, so the connection ends with it and the callback
        // runs on its thread.
        QObject::connect(&_timer, &QTimer::timeout, &_timer, std::move(callback));
    }

    void start(std::chrono::milliseconds interval, TimerMode mode) override
    {
        _timer.setSingleShot(mode == TimerMode::singleShot);
        _timer.start(interval);
    }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

} // namespace

std::unique_ptr<Timer> QtTimerFactory::create(std::function<void()> callback)
{
    return std::make_unique<QtTimer>(std::move(callback));
}

void startDelayedThenRepeating(TimerFactory &timers, std::unique_ptr<Timer> &first,
                               std::unique_ptr<Timer> &repeating, const std::function<void()> &run,
                               std::chrono::milliseconds delay, std::chrono::milliseconds interval)
{
    // A single-shot timer that has fired is still non-null, so calling again does not repeat the
    // first run. With a delay of 10 s and an interval of 60 s, the task runs at 10, 60 and 120 s.
    if (!first) {
        first = timers.create(run);
        first->start(delay, TimerMode::singleShot);
    }
    if (!repeating) {
        repeating = timers.create(run);
        repeating->start(interval, TimerMode::repeating);
    }
}
