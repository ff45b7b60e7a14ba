/*
 * Keeps the latest sync time as its baseline, so progress in steps under 60 seconds moves it along
 * without calling back.
 */
#include "services/signal_return_watcher.h"

SignalReturnWatcher::SignalReturnWatcher(std::function<void()> onReturn)
    : _onReturn(std::move(onReturn))
{
}

void SignalReturnWatcher::onStatus(const std::optional<Timestamp> &lastSync)
{
    if (!_primed) {
        _primed = true;
        _last = lastSync;
        return;
    }
    if (!lastSync || lastSync == _last) {
        return;
    }
    if (!_last || *lastSync >= _last->plusSeconds(thresholdSeconds)) {
        _onReturn();
    }
    _last = lastSync;
}
