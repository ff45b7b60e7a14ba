#pragma once

#include <chrono>
#include <functional>
#include <memory>

enum class TimerMode { singleShot, repeating };

// A timer owned by the service that starts it; destroying it cancels it.
class Timer
{
public:
    virtual ~Timer() = default;
    // Starts the timer, or restarts it from now when it is already running.
    virtual void start(std::chrono::milliseconds interval, TimerMode mode) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Makes the timers of the background services, so that tests can fire them without waiting.
class TimerFactory
{
public:
    virtual ~TimerFactory() = default;
    // The callback runs on the thread that created the timer, each time it fires; it must not
    // throw.
    virtual std::unique_ptr<Timer> create(std::function<void()> callback) = 0;
};

// Runs a task once after a delay and then at each interval counted from now, with the two timers
// the caller keeps (resetting them stops it). A timer already there is left running as it is.
void startDelayedThenRepeating(TimerFactory &timers, std::unique_ptr<Timer> &first,
                               std::unique_ptr<Timer> &repeating, const std::function<void()> &run,
                               std::chrono::milliseconds delay, std::chrono::milliseconds interval);

// Timers of the toolkit's event loop.
class QtTimerFactory final : public TimerFactory
{
public:
    std::unique_ptr<Timer> create(std::function<void()> callback) override;
};
