/*
 * Sends one HTTP request to the business's server and hands back its status and JSON body.
 * Transport failures are thrown as terminal errors, while an HTTP error status comes back as an
 * ordinary answer, which the caller can turn into an exception with fail. The kind of exception
 * matters: the checkout retries on TerminalUnreachable and takes other terminal errors as final
 * when sending.
 */
#include "data/terminal/terminal_server_call.h"

#include "data/sync/sync_server_requests.h"
#include "domain/terminal/terminal_errors.h"
#include "net/http_exchange.h"
#include "net/network_errors.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

QString TerminalServerAnswer::message() const
{
    if (body.contains("error") && body["error"].is_string()) {
        return QString::fromStdString(body["error"].get<std::string>());
    }
    return QStringLiteral("El servidor respondió %1.").arg(status);
}

// Always throws. A 503 becomes TerminalUnreachable, since the server may recover and the outcome
// is not known; a 404 becomes a plain TerminalError.
void TerminalServerAnswer::fail() const
{
    if (status >= 500) {
        throw TerminalUnreachable(message());
    }
    throw TerminalError(message());
}

// Encodes slashes too, so an id stays a single path segment: "a/b" becomes "a%2Fb".
QString terminalPathSegment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

namespace {

// Always gives an object, so message can look up keys directly. Empty bodies and JSON of another
// type become an empty object; text that does not parse is kept under "error", where message finds
// it.
Json answerBody(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty()) {
        return Json::object();
    }
    try {
        Json json = parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        return json.is_object() ? json : Json::object();
    } catch (const std::exception &) {
        Json text = Json::object();
        text["error"] = bytes.toStdString();
        return text;
    }
}

} // namespace

QCoro::Task<TerminalServerAnswer> callTerminalServer(QNetworkAccessManager &network,
                                                     SyncServerAddress address, TimerFactory &timers,
                                                     QByteArray method, QString encodedPath,
                                                     std::optional<QString> token, std::optional<Json> body)
{
    QUrl url = address.base();
    // The path arrives already encoded. Tolerant mode keeps its escapes, where the default decoded
    // mode would turn "%2F" into "%252F".
    url.setPath(address.base().path() + encodedPath, QUrl::TolerantMode);
    Q_ASSERT_X(address.isOwnOrigin(url), "callTerminalServer",
               "the token goes only to the configured server");
    QNetworkRequest request(url);
    // Redirects are not followed, so the bearer token is not carried on to another address; a 3xx
    // comes back as the answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (token) {
        request.setRawHeader("authorization", QByteArrayLiteral("Bearer ") + token->toUtf8());
    }
    QByteArray payload;
    if (body) {
        request.setRawHeader("content-type", "application/json; charset=utf-8");
        payload = QByteArray::fromStdString(dumpJson(*body));
    }
    const HttpLimits limits{SyncServerRequests::timeout, SyncServerRequests::timeout, std::nullopt,
                            SyncServerRequests::timeout};
    std::unique_ptr<HttpExchange> exchange =
        HttpExchange::send(network, request, method, payload, limits, timers);
    TerminalServerAnswer answer;
    std::optional<QByteArray> whole;
    std::optional<NetworkError> failure;
    try {
        answer.status = co_await exchange->head();
        whole = co_await exchange->readAtMost(SyncServerRequests::maxReplyBytes);
    } catch (const NetworkError &error) {
        failure = error;
    }
    if (failure) {
        switch (failure->kind()) {
        case NetworkError::Kind::timeout:
            throw TerminalUnreachable(QStringLiteral("El servidor no respondió a tiempo."));
        case NetworkError::Kind::connection:
            // A status still at 0 means the response head never arrived. With a status set, the
            // connection broke while the body was being read, and the message says so.
            if (answer.status == 0) {
                throw TerminalUnreachable(QStringLiteral("Sin conexión con el servidor: ")
                                          + failure->detail());
            }
            break;
        default:
            break;
        }
        throw TerminalUnreachable(QStringLiteral("Se cortó la conexión: ") + failure->detail());
    }
    // An empty result without a failure means the reply went over maxReplyBytes.
    if (!whole) {
        throw TerminalError(QStringLiteral("La respuesta del servidor es demasiado grande."));
    }
    answer.body = answerBody(*whole);
    co_return answer;
}
