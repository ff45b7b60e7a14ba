#pragma once

#include "data/sync/sync_client.h"

// The push road of a register without a server: every push fails with "sin conexión", so the
// events stay pending until the register is connected.
class NoServerClient final : public SyncClient
{
public:
    QCoro::Task<PushResult> push(std::vector<Event> events) override;
};
