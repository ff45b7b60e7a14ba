/*
 * Rejects each push with a StateError that reaches the caller through the awaited task; the
 * unreachable co_return is what makes push a coroutine.
 */
#include "startup/no_server_client.h"

#include "domain/errors.h"
#include "domain/event.h"

QCoro::Task<PushResult> NoServerClient::push(std::vector<Event> events)
{
    Q_UNUSED(events);
    throw StateError(QStringLiteral("sin conexión"));
    co_return PushResult{};
}
