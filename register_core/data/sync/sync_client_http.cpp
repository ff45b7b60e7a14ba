/*
 * Carries event batches and event pages between the register and the server as JSON. push() and
 * pull() build the request, await it on the shared _requests object and hand the reply to a static
 * parser, which needs no connection. Failures of the request or the parsing reach the awaiting
 * caller as exceptions.
 */
#include "sync_client_http.h"

#include "domain/base/errors.h"
#include "domain/events/event.h"

namespace {

QStringList idList(const Json &reply, const char *key)
{
    QStringList ids;
    for (const Json &id : jsonArray(reply, key)) {
        ids << jsonAsString(id, key);
    }
    return ids;
}

} // namespace

SyncClientHttp::SyncClientHttp(SyncServerAddress address, QString token, TimerFactory &timers,
                               SyncExtraHeaders extraHeaders)
    : _requests(std::move(address), std::move(token), timers)
    , _extraHeaders(std::move(extraHeaders))
{
}

QCoro::Task<PushResult> SyncClientHttp::push(std::vector<Event> events)
{
    // Starting from an explicit array makes an empty batch go out as [] and not as null.
    Json list = Json::array();
    for (const Event &event : events) {
        list.push_back(event.toJson());
    }
    Json body = Json::object();
    body["events"] = std::move(list);
    const std::string text = dumpJson(body);
    const Json reply = co_await _requests.requestJson("POST", QStringLiteral("/sync/push"), {},
                                                      QByteArray::fromStdString(text), _extraHeaders);
    co_return parsePushReply(reply);
}

QCoro::Task<PullResult> SyncClientHttp::pull(QString cursor)
{
    // Encoding keeps the cursor a single value: "a&b" is sent as "cursor=a%26b".
    const QByteArray query = QByteArrayLiteral("cursor=") + QUrl::toPercentEncoding(cursor);
    Json reply = co_await _requests.requestJson("GET", QStringLiteral("/sync/pull"), query, std::nullopt,
                                                _extraHeaders);
    co_return parsePullReply(std::move(reply));
}

PushResult SyncClientHttp::parsePushReply(const Json &reply)
{
    PushResult result{idList(reply, "accepted"), idList(reply, "duplicates"), {}};
    for (const Json &refusal : jsonArray(reply, "rejected")) {
        // One malformed refusal fails the whole reply, so none of its accepted ids reach the
        // caller either.
        if (!refusal.is_object()) {
            throw TypeError(QStringLiteral("rejected"),
                            QStringLiteral("Un rechazo del servidor no es un objeto."));
        }
        result.rejected.push_back(RefusedEvent{jsonString(refusal, "id"), jsonString(refusal, "reason")});
    }
    return result;
}

PullResult SyncClientHttp::parsePullReply(Json reply)
{
    PullResult result;
    // Called for its check alone; the array itself is moved out below.
    jsonArray(reply, "events");
    result.cursor = jsonString(reply, "cursor");
    result.hasMore = jsonBool(reply, "hasMore");
    result.events = std::move(reply["events"].get_ref<Json::array_t &>());
    // The progress object is optional: when it is absent or not an object, registerProgress keeps
    // its initial value and the page is still used.
    if (reply.contains("register") && reply["register"].is_object()) {
        result.registerProgress = std::move(reply["register"]);
    }
    return result;
}
