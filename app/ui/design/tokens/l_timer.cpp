/*
 * Supplies one-shot timers run by Qt's event loop: each handle owns its QTimer, so destroying the
 * handle before the timeout stops the callback from running.
 */
#include "ui/design/tokens/l_timer.h"

#include <QTimer>

namespace {

class EventLoopTimer final : public LTimerHandle
{
public:
    EventLoopTimer(std::chrono::milliseconds duration, std::function<void()> callback)
    {
        _timer.setSingleShot(true);
        // The callback must not be empty, since calling an empty std::function throws.
        QObject::connect(&_timer, &QTimer::timeout, [callback = std::move(callback)] { callback(); });
        _timer.start(duration);
    }

private:
    QTimer _timer;
};

} // namespace

LTimerFactory eventLoopTimers()
{
    return [](std::chrono::milliseconds duration,
              std::function<void()> callback) -> std::unique_ptr<LTimerHandle> {
        return std::make_unique<EventLoopTimer>(duration, std::move(callback));
    };
}
