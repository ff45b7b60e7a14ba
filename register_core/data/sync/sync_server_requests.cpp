/*
 * Sends requests to the configured server and turns the replies into JSON, a raw status and body,
 * or an exception. requestJson(), requestRaw() and open() build their URL from the stored address
 * and pass through send(), which sets the token and headers and wraps the reply in an
 * HttpExchange. The first two wait for the head and then read the body up to a size cap; open()
 * hands the exchange to its caller. All replies belong to one network manager, which is how
 * cancel() finds them.
 */
#include "sync_server_requests.h"

#include "data/sync/sync_errors.h"
#include "data/sync/sync_network_error.h"
#include "domain/base/errors.h"
#include "net/network_errors.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

Q_LOGGING_CATEGORY(syncHttpLog, "lumaro.sync.http")

QString describe(const QByteArray &method, const QUrl &url)
{
    // Never the headers: they carry the token.
    return QString::fromLatin1(method) + QLatin1Char(' ')
           + url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

} // namespace

SyncServerRequests::SyncServerRequests(SyncServerAddress address, QString token, TimerFactory &timers)
    : _address(std::move(address))
    , _token(std::move(token))
    , _timers(timers)
    , _network(std::make_unique<QNetworkAccessManager>())
{
    // A redirect comes back as the reply itself, so requestJson reports a 302 as a SyncServerError
    // and no second address is contacted.
    _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

SyncServerRequests::~SyncServerRequests() = default;

std::unique_ptr<HttpExchange> SyncServerRequests::send(const QByteArray &method, const QUrl &url,
                                                       const SyncHeaders &headers,
                                                       const std::optional<QByteArray> &body,
                                                       const HttpLimits &limits)
{
    // Q_ASSERT_X is compiled out of release builds, so callers must build the URL from _address,
    // as those in this class do.
    Q_ASSERT_X(_address.isOwnOrigin(url), "SyncServerRequests",
               "the token goes only to the configured server");
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A request on someone else's behalf (an owner signing in) carries no register token.
    if (!_token.isEmpty()) {
        request.setRawHeader("authorization", QByteArrayLiteral("Bearer ") + _token.toUtf8());
    }
    // setRawHeader replaces a header of the same name. A given "authorization" therefore overrides
    // the token set above, while the content type set below overrides a given one.
    for (const auto &[name, value] : headers) {
        request.setRawHeader(name, value);
    }
    if (body) {
        request.setRawHeader("content-type", "application/json; charset=utf-8");
    }
    qCDebug(syncHttpLog) << describe(method, url);
    QNetworkReply *reply = nullptr;
    // The comparison is exact: any method other than "POST" and "PUT" goes out as a GET, without
    // the body.
    if (method == "POST") {
        reply = _network->post(request, body.value_or(QByteArray()));
    } else if (method == "PUT") {
        reply = _network->put(request, body.value_or(QByteArray()));
    } else {
        reply = _network->get(request);
    }
    return std::make_unique<HttpExchange>(reply, limits, _timers);
}

void SyncServerRequests::cancel()
{
    // The manager is the parent of its replies, so this finds those not yet deleted. Each queued
    // call has its reply as context and is dropped if the reply is deleted first; whether it has
    // finished is checked when the call runs, not now.
    for (QNetworkReply *reply : _network->findChildren<QNetworkReply *>()) {
        // Aborted from the event loop, never inside the caller's own call: the wait the abort
        // ends may take its client down with it.
        QMetaObject::invokeMethod(
            reply, [reply] { reply->isFinished() ? void() : reply->abort(); }, Qt::QueuedConnection);
    }
}

std::unique_ptr<HttpExchange> SyncServerRequests::open(const QString &path, const SyncHeaders &headers,
                                                       const HttpLimits &limits)
{
    // Returns before any answer has come: the caller awaits the exchange and judges the status
    // itself.
    return send("GET", _address.url(path), headers, std::nullopt, limits);
}

// Parameters are taken by value because the coroutine outlives the calling expression, and a
// reference could dangle during a wait. Past the first co_await the body uses only locals and
// static members, which matters because the client may be gone by then.
QCoro::Task<Json> SyncServerRequests::requestJson(QByteArray method, QString path, QByteArray encodedQuery,
                                                  std::optional<QByteArray> body,
                                                  SyncExtraHeaders extraHeaders)
{
    SyncHeaders headers;
    if (extraHeaders) {
        // A failing provider adds no headers; the request goes on without them.
        try {
            headers = extraHeaders();
        } catch (const std::exception &error) {
            qCWarning(syncHttpLog) << "encabezados extra no disponibles:" << error.what();
            headers.clear();
        }
    }
    const QUrl url = _address.url(path, encodedQuery);
    std::unique_ptr<HttpExchange> exchange =
        send(method, url, headers, body, HttpLimits{timeout, timeout, std::nullopt, timeout});
    int status = 0;
    std::optional<QByteArray> whole;
    // Only NetworkError is translated; any other exception from the exchange passes through
    // unchanged.
    try {
        status = co_await exchange->head();
        whole = co_await exchange->readAtMost(maxReplyBytes);
    } catch (const NetworkError &error) {
        throw SyncNetworkError::from(error);
    }
    // An empty optional means the body went past the cap, which is different from an empty body.
    // With the cap at 8 * 1024 * 1024 the text says 8 MB.
    if (!whole) {
        qCWarning(syncHttpLog) << describe(method, url) << "reply past" << maxReplyBytes << "bytes";
        throw SyncServerError(status,
                              QStringLiteral("La respuesta del servidor es demasiado grande (más de %1 MB).")
                                  .arg(maxReplyBytes / (qint64{1024} * 1024)));
    }
    const QByteArray &reply = *whole;
    // Tested before the general range so that a refused token gets its own type, which SyncReport
    // turns into the invalid-key outcome. Every other status outside 200 to 299, redirects
    // included, becomes a SyncServerError.
    if (status == 401) {
        throw AuthenticationError(errorMessage(status, reply));
    }
    if (status < 200 || status > 299) {
        throw SyncServerError(status, errorMessage(status, reply));
    }
    Json json = parseJson(std::string_view(reply.constData(), static_cast<std::size_t>(reply.size())));
    // Valid JSON is not enough: an array or a bare number is refused too.
    if (!json.is_object()) {
        throw TypeError(QStringLiteral("respuesta"),
                        QStringLiteral("La respuesta del servidor no es un objeto JSON."));
    }
    co_return json;
}

QCoro::Task<SyncRawReply> SyncServerRequests::requestRaw(QByteArray method, QString path,
                                                         std::optional<QByteArray> body,
                                                         std::chrono::milliseconds stepTimeout,
                                                         QByteArray encodedQuery)
{
    const QUrl url = _address.url(path, encodedQuery);
    // No extra headers here: the request carries the token, if there is one, and the content type
    // when it has a body.
    std::unique_ptr<HttpExchange> exchange =
        send(method, url, {}, body, HttpLimits{stepTimeout, stepTimeout, std::nullopt, stepTimeout});
    SyncRawReply reply;
    reply.status = co_await exchange->head();
    std::optional<QByteArray> whole = co_await exchange->readAtMost(maxReplyBytes);
    if (!whole) {
        throw SyncServerError(reply.status, QStringLiteral("La respuesta del servidor es demasiado grande."));
    }
    reply.body = std::move(*whole);
    co_return reply;
}

QString SyncServerRequests::errorMessage(int status, const QByteArray &body)
{
    // The text may be blank even when the body is not: {"error":" "} with status 500 ends as "El
    // servidor contestó HTTP 500 sin explicación." The trimming is just for the test; other text
    // is returned with its spaces.
    QString message = bodyMessage(body);
    // A refusal with nothing to say (a bare redirect, an empty 500) still tells support what came.
    if (message.trimmed().isEmpty()) {
        message = QStringLiteral("El servidor contestó HTTP %1 sin explicación.").arg(status);
    }
    return message;
}

QString SyncServerRequests::bodyMessage(const QByteArray &body)
{
    try {
        const Json json =
            parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        // contains() has to come before the lookup, because operator[] on a const object requires
        // the key to exist. An "error" that is not a string, as in {"error":{"code":5}}, falls
        // through and the whole body becomes the message.
        if (json.is_object() && json.contains("error") && json["error"].is_string()) {
            return QString::fromStdString(json["error"].get<std::string>());
        }
    } catch (const std::exception &) {
        // Not JSON: the body itself is the message.
    }
    // Bytes that are not valid UTF-8 become replacement characters instead of causing a failure.
    return QString::fromUtf8(body);
}
