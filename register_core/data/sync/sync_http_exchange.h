#pragma once

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkReply;
class SyncHttpNotifier;
class SyncTimer;
class SyncTimers;

// How long each step of a request may take: no request to the server can wait forever.
struct SyncHttpLimits
{
    // Connecting, the TLS handshake and sending the request.
    std::chrono::milliseconds open;
    // From the request sent to the response head.
    std::chrono::milliseconds head;
    // From the head to the first piece of the body, and between two pieces.
    std::chrono::milliseconds bodyStall;
};

// One request and its reply, read as a stream. A step that outlasts its limit aborts the request
// and fails with a SyncNetworkError of kind timeout. Destroying the exchange aborts an unfinished
// request.
class SyncHttpExchange final
{
public:
    // Takes ownership of the reply.
    SyncHttpExchange(QNetworkReply *reply, const SyncHttpLimits &limits, SyncTimers &timers);
    ~SyncHttpExchange();
    SyncHttpExchange(const SyncHttpExchange &) = delete;
    SyncHttpExchange &operator=(const SyncHttpExchange &) = delete;

    // Waits for the response head and gives its status.
    QCoro::Task<int> head();
    // The next piece of the body, or none at its end.
    QCoro::Task<std::optional<QByteArray>> nextPiece();
    QCoro::Task<QByteArray> readAll();
    // Reads the rest of the body and drops it; failures are ignored.
    QCoro::Task<> discard();
    // Ends the exchange at once; a wait in progress ends as a closed body.
    void close();

    QByteArray header(const QByteArray &name) const;

private:
    QCoro::Task<> nextChange();
    void onChange();
    void throwIfFailed() const;

    QPointer<QNetworkReply> _reply;
    SyncHttpLimits _limits;
    std::unique_ptr<SyncTimer> _deadline;
    SyncHttpNotifier *_notifier;
    bool _timedOut = false;
    bool _closed = false;
    bool _headSeen = false;
};
