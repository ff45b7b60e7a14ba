#pragma once

#include "domain/base/timestamp.h"

#include <functional>
#include <optional>

// Forces a sync when the server can be reached again: the first sync time seen after start, or a
// last sync time that jumps forward by a minute or more, means pushes succeed once more.
class SignalReturnWatcher final
{
public:
    static constexpr qint64 thresholdSeconds = 60;

    explicit SignalReturnWatcher(std::function<void()> onReturn);

    // The last sync time of each queue status; the first call only primes the watcher.
    void onStatus(const std::optional<Timestamp> &lastSync);

private:
    std::function<void()> _onReturn;
    bool _primed = false;
    std::optional<Timestamp> _last;
};
