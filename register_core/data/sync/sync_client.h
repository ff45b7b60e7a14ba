#pragma once

#include "data/events/events_types.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <vector>

class Event;

// The server's answer to one pushed batch, in the server's order.
struct PushResult
{
    QStringList accepted;
    // Events the server already had: acknowledged as well.
    QStringList duplicates;
    std::vector<RefusedEvent> rejected;
};

// The road from the outbox to the server.
class SyncClient
{
public:
    virtual ~SyncClient() = default;

    // Sends one batch. Network, time-out and server failures are exceptions.
    virtual QCoro::Task<PushResult> push(std::vector<Event> events) = 0;
};
