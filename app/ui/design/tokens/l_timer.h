#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A running one-shot timer; dropping the handle cancels it.
class LTimerHandle
{
public:
    virtual ~LTimerHandle() = default;
};

// Starts one-shot timers for the controls that dismiss themselves, so tests can fire them at will.
using LTimerFactory =
    std::function<std::unique_ptr<LTimerHandle>(std::chrono::milliseconds, std::function<void()>)>;

// Timers of the UI thread's event loop.
LTimerFactory eventLoopTimers();
