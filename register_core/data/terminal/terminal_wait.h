#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class TimerFactory;

// A pause on an injected timer that something else may end early. `wakeSlot`, while the pause
// lasts, holds the function that ends it; it is emptied afterwards.
QCoro::Task<> pauseFor(TimerFactory &timers, std::chrono::milliseconds duration,
                       std::shared_ptr<std::function<void()>> wakeSlot = {});
