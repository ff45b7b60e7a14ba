#pragma once

#include "data/sync/sync_server_requests.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class Register;
class SyncClient;
struct StoredCredentials;

// The server side of start-up, where the synchronisation services plug in: the push client of a
// register with a token, the request headers, and the synchronizers, event stream and
// connectivity watcher that run while the register is open.
class SyncStarter
{
public:
    virtual ~SyncStarter() = default;

    virtual std::unique_ptr<SyncClient> clientFor(const StoredCredentials &credentials) = 0;
    // Installed once the version is known; the provider reads the open register's database.
    virtual void installHeaders(SyncExtraHeaders provider) = 0;
    // Starts the services for the open register. A failure ends start-up at its stage.
    virtual QCoro::Task<> start(Register &reg, const StoredCredentials &credentials) = 0;
    // A sync pass now, not awaited; none while nothing runs.
    virtual std::function<void()> syncNow() = 0;
    // Stops and forgets what `start` started, without waiting; the register is closed after it.
    virtual void stop() = 0;
    // Holds every exchange with the server (the synchronizers and the event stream) while a restore
    // reads and replaces the database, and lets them go again. A pass under way runs to its end.
    virtual void setPaused(bool paused) { static_cast<void>(paused); }
};
