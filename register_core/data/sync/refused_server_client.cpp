#include "refused_server_client.h"

#include "domain/events/event.h"

// The reason is kept to be rethrown at each push; clang-tidy takes keeping it for a forgotten throw.
RefusedServerClient::RefusedServerClient(std::exception_ptr reason)
    : _reason(std::move(reason)) // NOLINT(bugprone-throw-keyword-missing)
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
