/*
 * Implements the sync timers on QTimer, whose timeouts arrive through the event loop of the thread
 * that created them.
 */
#include "sync_timers.h"

#include <QTimer>

namespace {

class QtSyncTimer final : public SyncTimer
{
public:
    explicit QtSyncTimer(std::function<void()> callback)
    {
        _timer.setSingleShot(true);
        // The timer is also the connection's context, so destroying it drops the callback with it.
        QObject::connect(&_timer, &QTimer::timeout, &_timer, std::move(callback));
    }

    void start(std::chrono::milliseconds interval) override { _timer.start(interval); }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

} // namespace

std::unique_ptr<SyncTimer> QtSyncTimers::create(std::function<void()> callback)
{
    return std::make_unique<QtSyncTimer>(std::move(callback));
}
