#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class HttpReplyNotifier;
class Timer;
class TimerFactory;

// How long each step of a request may take. Every request of the register is bounded.
struct HttpLimits
{
    std::chrono::milliseconds open; // connecting, the TLS handshake and sending the request
    std::chrono::milliseconds head; // from the request sent to the response head
    // From the head to the first piece of the body and between two pieces; none: unbounded.
    std::optional<std::chrono::milliseconds> bodyStall;
    // From the head to the end of the body, however it trickles in; none: unbounded.
    std::optional<std::chrono::milliseconds> wholeBody = std::nullopt;
};

// Deletes a network manager once control is back in the event loop: a request that ends inside
// one of its reply's signals must not take the manager down under that reply.
struct DeleteNetworkLater
{
    void operator()(QNetworkAccessManager *network) const;
};
using RequestNetwork = std::unique_ptr<QNetworkAccessManager, DeleteNetworkLater>;
// A network manager of one request's own, or of one client's for its lifetime.
RequestNetwork makeRequestNetwork();

// One request and its reply, read as a stream. A step that outlasts its limit aborts the
// request and fails with a time-out. Destroying the exchange aborts an unfinished request; a network
// manager destroyed under it ends a wait as a lost connection.
class HttpExchange final
{
public:
    // Sends the request; the body is sent for POST and PUT.
    static std::unique_ptr<HttpExchange> send(QNetworkAccessManager &network, const QNetworkRequest &request,
                                              const QByteArray &verb, const QByteArray &body,
                                              const HttpLimits &limits, TimerFactory &timers);
    HttpExchange(QNetworkReply *reply, const HttpLimits &limits, TimerFactory &timers);
    ~HttpExchange();
    HttpExchange(const HttpExchange &) = delete;
    HttpExchange &operator=(const HttpExchange &) = delete;

    // Waits for the response head and gives its status. Throws NetworkError when the request
    // fails or times out before it.
    QCoro::Task<int> head();
    // The next piece of the body, or none at its end. Throws NetworkError.
    QCoro::Task<std::optional<QByteArray>> nextPiece();
    // The whole body; none as soon as it grows past the limit (the rest is not read). There is no
    // unbounded read: a server that never stops sending must not fill the register's memory.
    QCoro::Task<std::optional<QByteArray>> readAtMost(qint64 limit);
    // Reads the rest of the body and drops it, then closes the exchange; failures are ignored.
    // A body longer than `discardLimit` is not read to its end.
    QCoro::Task<> discard();
    // Ends the exchange at once: a wait for the head fails, a wait for the body ends as a
    // closed body.
    void close();
    // Ends the exchange as if a limit had run out: a wait for the head or the body fails with a
    // time-out. For callers that keep a clock of their own (a stream that must speak in lines).
    void expire();

    static constexpr qint64 discardLimit = 64 * 1024;
    static constexpr qint64 readBufferBytes = 1024 * 1024;

    const QUrl &url() const { return _url; }
    QByteArray header(const QByteArray &name) const;

private:
    QCoro::Task<> nextChange();
    void onChange();
    void throwIfFailed() const;

    QUrl _url;
    QPointer<QNetworkReply> _reply; // gone when its network manager was destroyed first
    HttpLimits _limits;
    // The step in progress: opening, the head, or the pause between two pieces.
    std::unique_ptr<Timer> _deadline;
    std::unique_ptr<Timer> _bodyDeadline;
    HttpReplyNotifier *_notifier;
    bool _timedOut = false;
    bool _closed = false;
    bool _headSeen = false;
};
