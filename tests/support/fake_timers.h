#pragma once

#include "net/timer_factory.h"

#include <chrono>
#include <functional>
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
    // Fires every running timer of this interval, once, without moving the time; returns how
    // many fired.
    int fire(std::chrono::milliseconds interval);
    // The same for every running timer whose interval is at least `atLeast`.
    int fireAtLeast(std::chrono::milliseconds atLeast);
    int activeCount() const;
    // The intervals of the running timers, in creation order.
    std::vector<std::chrono::milliseconds> activeIntervals() const;
    bool hasActive(std::chrono::milliseconds interval) const;
    std::chrono::milliseconds now() const { return _now; }

    class FakeTimer;

private:
    friend class FakeTimer;
    FakeTimer *nextDue(std::chrono::milliseconds until) const;
    int fireWhere(const std::function<bool(std::chrono::milliseconds interval)> &chosen);

    std::vector<FakeTimer *> _timers;
    std::chrono::milliseconds _now{0};
    std::shared_ptr<bool> _alive;
};
