/*
 * Turns the results of requests into one picture of whether the server is reachable. The first
 * unreachable failure opens an outage, any contact closes it, and changed() tells readers to look
 * again. The warning itself is computed from the clock on each read; the timer only prompts a
 * reading once the delay has passed.
 */
#include "sync_connectivity.h"

#include "data/sync/sync_errors.h"
#include "data/sync/sync_network_error.h"
#include "domain/base/clock.h"
#include "net/timer_factory.h"

SyncConnectivity::SyncConnectivity(const Clock &clock, TimerFactory &timers, int activeRegisters,
                                   QObject *parent)
    : QObject(parent)
    , _clock(clock)
    , _warning(timers.create([this] { notify(); }))
    , _activeRegisters(activeRegisters)
{
}

SyncConnectivity::~SyncConnectivity() = default;

// Sorts the error by rethrowing it, so the pointer must not be null. Gateway statuses 502 to 504
// count as unreachable, while a 500 or a 401 shows that the server answered.
bool SyncConnectivity::meansUnreachable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SyncNetworkError &) {
        return true;
    } catch (const SyncServerError &server) {
        return server.status() >= 502 && server.status() <= 504;
    } catch (...) {
        return false;
    }
}

void SyncConnectivity::reportContact()
{
    _lastContact = _clock.now();
    // Contact during normal operation only refreshes the time; changed() is emitted when it ends
    // an outage.
    if (_unreachableSince) {
        _unreachableSince.reset();
        _warning->stop();
        notify();
    }
}

void SyncConnectivity::reportFailure(std::exception_ptr error)
{
    if (meansUnreachable(error)) {
        reportUnreachable();
    } else {
        reportContact();
    }
}

void SyncConnectivity::reportUnreachable()
{
    // Repeated failures keep the first time, otherwise each retry would push the warning further
    // away.
    if (_unreachableSince) {
        return;
    }
    _unreachableSince = _clock.now();
    armWarning();
    notify();
}

void SyncConnectivity::setStreamConnected(bool connected)
{
    if (connected == _streamConnected) {
        return;
    }
    _streamConnected = connected;
    notify();
}

void SyncConnectivity::setActiveRegisters(int count)
{
    if (count <= 0 || count == _activeRegisters) {
        return;
    }
    _activeRegisters = count;
    // The count decides whether a warning applies at all, so a change during an outage must start
    // or stop the timer.
    armWarning();
    notify();
}

void SyncConnectivity::armWarning()
{
    _warning->stop();
    if (!_unreachableSince || _activeRegisters <= 1 || _closed) {
        return;
    }
    // An outage 12 s old leaves 18,000,000 microseconds, so the timer runs for 18,020 ms. With
    // nothing left no timer is needed, because both callers notify right after arming.
    const qint64 remaining = warningDelayMicros - (_clock.now().micros() - _unreachableSince->micros());
    if (remaining > 0) {
        // A little past the mark, so the notified reader already sees the warning.
        _warning->start(std::chrono::milliseconds(remaining / 1000 + 20), TimerMode::singleShot);
    }
}

bool SyncConnectivity::showOfflineWarning() const
{
    return _activeRegisters > 1 && _unreachableSince
           && _clock.now().micros() - _unreachableSince->micros() >= warningDelayMicros;
}

bool SyncConnectivity::hasRecentContact() const
{
    return _lastContact && _clock.now().micros() - _lastContact->micros() < warningDelayMicros;
}

void SyncConnectivity::close()
{
    _warning->stop();
    // From here on reports still update the state, but no signal is emitted and no timer is armed.
    _closed = true;
}

void SyncConnectivity::notify()
{
    if (!_closed) {
        emit changed();
    }
}
