#include "refused_server_client.h"

#include "domain/events/event.h"

RefusedServerClient::RefusedServerClient(std::exception_ptr reason)
    : _reason(std::move(reason))
{
}

QCoro::Task<PushResult> RefusedServerClient::push(std::vector<Event> events)
{
    events.clear();
    std::rethrow_exception(_reason);
    co_return PushResult{};
}

QCoro::Task<PullResult> RefusedServerClient::pull(QString cursor)
{
    cursor.clear();
    std::rethrow_exception(_reason);
    co_return PullResult{};
}
