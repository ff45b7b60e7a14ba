#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A one-shot timer owned by the sync service that starts it; destroying it cancels it.
class SyncTimer
{
public:
    virtual ~SyncTimer() = default;
    // Starts the timer, or restarts it from now when it is already running.
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Makes the timers of the sync services, so that tests can fire them without waiting.
class SyncTimers
{
public:
    virtual ~SyncTimers() = default;
    // The callback runs on the creating thread each time the timer fires; it must not throw.
    virtual std::unique_ptr<SyncTimer> create(std::function<void()> callback) = 0;
};

// Timers of the toolkit's event loop.
class QtSyncTimers final : public SyncTimers
{
public:
    std::unique_ptr<SyncTimer> create(std::function<void()> callback) override;
};
