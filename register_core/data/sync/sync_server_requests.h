#pragma once

#include "data/sync/sync_server_address.h"
#include "domain/base/json.h"
#include "net/http_exchange.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class TimerFactory;

using SyncHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// A whole answer, whatever its status.
struct SyncRawReply
{
    int status = 0;
    QByteArray body;
};
// Extra headers computed at each request; empty function: none.
using SyncExtraHeaders = std::function<SyncHeaders()>;

// The authenticated JSON requests of one server client: the bearer token goes only to the
// configured server's origin, redirects are never followed, and every step is bounded.
class SyncServerRequests final
{
public:
    // For the response head, and again for the whole body however slowly it comes.
    static constexpr std::chrono::milliseconds timeout{20000};
    // A reply is read whole before anything of it is applied: a server that sends without end
    // must not fill the register's memory. A full page of pulled events stays far below it.
    static constexpr qint64 maxReplyBytes = 8 * 1024 * 1024;

    SyncServerRequests(SyncServerAddress address, QString token, TimerFactory &timers);
    ~SyncServerRequests();
    SyncServerRequests(const SyncServerRequests &) = delete;
    SyncServerRequests &operator=(const SyncServerRequests &) = delete;

    // A reply of 200 to 299 must be a JSON object, which is returned; 401 fails with
    // AuthenticationError, any other status and a reply past maxReplyBytes with SyncServerError,
    // a broken or too slow exchange with SyncNetworkError.
    QCoro::Task<Json> requestJson(QByteArray method, QString path, QByteArray encodedQuery,
                                  std::optional<QByteArray> body, SyncExtraHeaders extraHeaders = {});
    // The status and whole body of one request, each step bounded by `stepTimeout`, for callers that
    // judge every status themselves. Throws NetworkError when no whole answer came, SyncServerError
    // for a reply past maxReplyBytes.
    QCoro::Task<SyncRawReply> requestRaw(QByteArray method, QString path, std::optional<QByteArray> body,
                                         std::chrono::milliseconds stepTimeout, QByteArray encodedQuery = {});
    // Ends every request of this client still under way: each one's wait fails as a broken transfer.
    void cancel();
    // Starts a request of the server's own origin with the token and the given headers.
    std::unique_ptr<HttpExchange> open(const QString &path, const SyncHeaders &headers,
                                       const HttpLimits &limits);

    // The "error" text of a JSON object body, else the body itself; a blank one names the status.
    static QString errorMessage(int status, const QByteArray &body);

    const SyncServerAddress &address() const { return _address; }

private:
    static QString bodyMessage(const QByteArray &body);
    std::unique_ptr<HttpExchange> send(const QByteArray &method, const QUrl &url, const SyncHeaders &headers,
                                       const std::optional<QByteArray> &body, const HttpLimits &limits);

    SyncServerAddress _address;
    QString _token;
    TimerFactory &_timers;
    std::unique_ptr<QNetworkAccessManager> _network;
};
