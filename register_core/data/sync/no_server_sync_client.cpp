/*
 * Fails every push with NoServerError, which reaches the caller when the task is awaited.
 */
#include "no_server_sync_client.h"

#include "data/sync/sync_network_error.h"
#include "domain/events/event.h"

QCoro::Task<PushResult> NoServerSyncClient::push(std::vector<Event> events)
{
    events.clear();
    throw NoServerError();
    // Unreachable, but it makes push a coroutine, so the throw lands in the task.
    co_return PushResult{};
}
