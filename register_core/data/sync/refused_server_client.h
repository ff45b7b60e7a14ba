#pragma once

#include "data/sync/pull_client.h"
#include "data/sync/sync_client.h"

#include <exception>

// The client of a server the register will not talk to (an address it refuses): every push and
// pull fails with the reason, so the sync status tells it while the register goes on selling
// and its events wait, pending, for a usable address.
class RefusedServerClient final : public SyncClient, public PullClient
{
public:
    explicit RefusedServerClient(std::exception_ptr reason);

    QCoro::Task<PushResult> push(std::vector<Event> events) override;
    QCoro::Task<PullResult> pull(QString cursor) override;

private:
    std::exception_ptr _reason;
};
