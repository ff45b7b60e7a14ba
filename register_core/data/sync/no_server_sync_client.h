#pragma once

#include "data/sync/sync_client.h"

// The sync client of a register without a server token: nothing is ever sent, every push fails
// with "sin conexión" and the events stay pending.
class NoServerSyncClient final : public SyncClient
{
public:
    QCoro::Task<PushResult> push(std::vector<Event> events) override;
};
