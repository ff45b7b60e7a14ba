#pragma once

#include "domain/base/timestamp.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class Timer;
class TimerFactory;

// Measures freezes of the UI thread without any hook into the work that froze it: a one-second
// tick that arrives much later than due reports a stall code of the size of the delay.
class UiStallMonitor final
{
public:
    UiStallMonitor(std::function<void(const QString &code)> report, const Clock &clock, TimerFactory &timers);
    ~UiStallMonitor();

    // Starts the probe; again while running it only restarts the measurement from now.
    void start();
    void tick();

    // The code of a lateness: "ui.stall_3s" below 10 s, "ui.stall_10s" below 30 s,
    // "ui.stall_30s" from there on.
    static QString codeFor(qint64 latenessMicros);

private:
    std::function<void(const QString &)> _report;
    const Clock &_clock;
    TimerFactory &_timers;
    std::unique_ptr<Timer> _timer;
    std::optional<Timestamp> _lastTick;
};
