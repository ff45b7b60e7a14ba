/*
 * Turns the gap between two timer ticks into a stall code. start() sets the first reference time,
 * each tick() measures its lateness against that and replaces it, and codeFor() names the size. A
 * blocked event loop cannot deliver the tick, which is why the delay shows the freeze.
 */
#include "ui_stall_monitor.h"

#include "domain/base/clock.h"
#include "net/timer_factory.h"

namespace {

constexpr qint64 period = Timestamp::microsPerSecond;
constexpr qint64 threshold = 3 * Timestamp::microsPerSecond;
// Beyond five minutes the machine slept; that is no freeze of the register.
constexpr qint64 ceiling = 300 * Timestamp::microsPerSecond;

} // namespace

UiStallMonitor::UiStallMonitor(std::function<void(const QString &)> report, const Clock &clock,
                               TimerFactory &timers)
    : _report(std::move(report))
    , _clock(clock)
    , _timers(timers)
{
}

UiStallMonitor::~UiStallMonitor() = default;

void UiStallMonitor::start()
{
    _lastTick = _clock.now();
    if (!_timer) {
        _timer = _timers.create([this] { tick(); });
        _timer->start(std::chrono::seconds(1), TimerMode::repeating);
    }
}

void UiStallMonitor::tick()
{
    const Timestamp now = _clock.now();
    const std::optional<Timestamp> previous = _lastTick;
    // Stored before any return, so one delay counts once and the next tick is measured from this
    // one.
    _lastTick = now;
    if (!previous) {
        return;
    }
    // A tick 5 s after the last is 4 s late and reports ui.stall_3s; one 3.5 s after it is 2.5 s
    // late and reports nothing.
    const qint64 lateness = (now.micros() - previous->micros()) - period;
    if (lateness < threshold || lateness > ceiling) {
        return;
    }
    try {
        _report(codeFor(lateness));
    } catch (...) {
        // The probe runs from a timer: nothing may escape it.
    }
}

QString UiStallMonitor::codeFor(qint64 latenessMicros)
{
    const qint64 seconds = latenessMicros / Timestamp::microsPerSecond;
    if (seconds >= 30) {
        return QStringLiteral("ui.stall_30s");
    }
    if (seconds < 10) {
        return QStringLiteral("ui.stall_3s");
    }
    return QStringLiteral("ui.stall_10s");
}
