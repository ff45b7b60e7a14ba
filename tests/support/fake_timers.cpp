/*
 * Keeps a clock that moves only in advance() and fires timers against it. The timers belong to
 * whoever called create(); the factory holds plain pointers, which each timer adds when built and
 * removes when destroyed. advance() goes from one due time to the next, while the other firing
 * calls share fireWhere(), which leaves the clock alone. A shared flag tells timers that outlive
 * the factory not to touch it.
 */
#include "fake_timers.h"

#include <algorithm>

class FakeTimerFactory::FakeTimer final : public Timer
{
public:
    FakeTimer(FakeTimerFactory &factory, std::function<void()> callback)
        : _factory(factory)
        , _alive(factory._alive)
        , _callback(std::move(callback))
    {
        _factory._timers.push_back(this);
    }
    ~FakeTimer() override
    {
        if (*_alive) {
            std::erase(_factory._timers, this);
        }
    }

    void start(std::chrono::milliseconds interval, TimerMode mode) override
    {
        // A timer kept past its factory (by a request still on its way when a test ends) can no
        // longer be fired: it never reads the factory's time again.
        if (!*_alive) {
            _active = false;
            return;
        }
        _interval = interval;
        _mode = mode;
        _due = _factory._now + interval;
        _active = true;
    }
    void stop() override { _active = false; }
    bool isActive() const override { return _active; }

    // Fires once; a repeating timer is armed again first, so the callback may stop it.
    void fire()
    {
        if (_mode == TimerMode::singleShot) {
            _active = false;
        } else {
            // Counted from the last due time, so repeats do not drift: a 100 ms timer started at 0
            // and advanced by 250 fires at 100 and 200, then is due at 300. An interval of 0
            // counts as 1 ms, or advance() would find the timer due forever.
            _due += std::max(_interval, std::chrono::milliseconds(1));
        }
        // The callback may destroy this timer and `_callback` with it; the copy keeps the running
        // function alive, and no member is touched afterwards.
        std::function<void()> callback = _callback;
        callback();
    }

    FakeTimerFactory &_factory;
    std::shared_ptr<bool> _alive;
    std::function<void()> _callback;
    std::chrono::milliseconds _interval{0};
    std::chrono::milliseconds _due{0};
    TimerMode _mode = TimerMode::singleShot;
    bool _active = false;
};

FakeTimerFactory::FakeTimerFactory()
    : _alive(std::make_shared<bool>(true))
{
}

FakeTimerFactory::~FakeTimerFactory()
{
    *_alive = false;
}

std::unique_ptr<Timer> FakeTimerFactory::create(std::function<void()> callback)
{
    return std::make_unique<FakeTimer>(*this, std::move(callback));
}

FakeTimerFactory::FakeTimer *FakeTimerFactory::nextDue(std::chrono::milliseconds until) const
{
    FakeTimer *next = nullptr;
    for (FakeTimer *timer : _timers) {
        // The strict comparison lets the timer created first win when two fall due together.
        if (timer->_active && timer->_due <= until && (next == nullptr || timer->_due < next->_due)) {
            next = timer;
        }
    }
    return next;
}

void FakeTimerFactory::advance(std::chrono::milliseconds step)
{
    const std::chrono::milliseconds until = _now + step;
    // Searched afresh each round, since a callback may change the list. A 30 ms timer started by a
    // callback at 50 still fires at 80 within an advance of 100.
    while (FakeTimer *timer = nextDue(until)) {
        // The clock moves before the callback runs, so timers started there count from this due
        // time.
        _now = std::max(_now, timer->_due);
        timer->fire();
    }
    _now = until;
}

void FakeTimerFactory::fireAll()
{
    fireWhere([](std::chrono::milliseconds) { return true; });
}

int FakeTimerFactory::fire(std::chrono::milliseconds interval)
{
    return fireWhere([interval](std::chrono::milliseconds each) { return each == interval; });
}

int FakeTimerFactory::fireAtLeast(std::chrono::milliseconds atLeast)
{
    return fireWhere([atLeast](std::chrono::milliseconds each) { return each >= atLeast; });
}

int FakeTimerFactory::fireWhere(const std::function<bool(std::chrono::milliseconds interval)> &chosen)
{
    std::vector<FakeTimer *> running;
    for (FakeTimer *timer : _timers) {
        if (timer->_active && chosen(timer->_interval)) {
            running.push_back(timer);
        }
    }
    for (FakeTimer *timer : running) {
        // A callback may have stopped or destroyed a later timer.
        if (std::find(_timers.begin(), _timers.end(), timer) != _timers.end() && timer->_active) {
            // This also moves a repeating timer's due time: one due at 100 with a 100 ms interval
            // is next due at 200, though the clock stood still.
            timer->fire();
        }
    }
    return static_cast<int>(running.size());
}

int FakeTimerFactory::activeCount() const
{
    return static_cast<int>(
        std::count_if(_timers.begin(), _timers.end(), [](FakeTimer *t) { return t->_active; }));
}

std::vector<std::chrono::milliseconds> FakeTimerFactory::activeIntervals() const
{
    std::vector<std::chrono::milliseconds> intervals;
    for (FakeTimer *timer : _timers) {
        if (timer->_active) {
            intervals.push_back(timer->_interval);
        }
    }
    return intervals;
}

bool FakeTimerFactory::hasActive(std::chrono::milliseconds interval) const
{
    const std::vector<std::chrono::milliseconds> intervals = activeIntervals();
    return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
}
