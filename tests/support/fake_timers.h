#pragma once

#include "services/timer_factory.h"

#include <chrono>
#include <vector>

// Timers that fire only when the test moves their time on. Fired in the order they fall due;
// a callback may create, start, stop or destroy timers (its own included).
class FakeTimerFactory final : public TimerFactory
{
public:
    FakeTimerFactory();
    ~FakeTimerFactory() override;
    FakeTimerFactory(const FakeTimerFactory &) = delete;
    FakeTimerFactory &operator=(const FakeTimerFactory &) = delete;

    std::unique_ptr<Timer> create(std::function<void()> callback) override;

    // Moves the fake time on, firing every timer that falls due on the way.
    void advance(std::chrono::milliseconds step);
    // Fires every timer that is running now, once, whatever its interval.
    void fireAll();
    int activeCount() const;
    // The intervals of the running timers, in creation order.
    std::vector<std::chrono::milliseconds> activeIntervals() const;
    std::chrono::milliseconds now() const { return _now; }

    class FakeTimer;

private:
    friend class FakeTimer;
    FakeTimer *nextDue(std::chrono::milliseconds until) const;

    std::vector<FakeTimer *> _timers;
    std::chrono::milliseconds _now{0};
    std::shared_ptr<bool> _alive;
};
