/*
 * Turns the signals of a network reply into steps a coroutine can await. Each signal passes
 * through onChange(), which moves the deadline on and then wakes the waiter through the notifier;
 * the waiter looks at the reply and the flags again, since a wake-up does not say what changed.
 * One timer serves the successive limits for opening, head and body, and its expiry is remembered
 * in _timedOut so that it is reported as a time-out.
 */
#include "sync_http_exchange.h"

#include "data/sync/sync_network_error.h"
#include "data/sync/sync_timers.h"

#include <QNetworkReply>

#include <coroutine>

// Wakes the waiting coroutine on any change of the reply. It lives apart from the exchange so
// that the exchange may be destroyed from inside the wake-up.
class SyncHttpNotifier final : public QObject
{
    Q_OBJECT

signals:
    void changed();

public:
    void notify() { emit changed(); }
};

namespace {

// Resumes the waiting coroutine on the next change, once.
class NextChange final
{
public:
    explicit NextChange(SyncHttpNotifier *notifier)
        : _notifier(notifier)
    {
    }

    // Suspends without looking at any state, and earlier changes are not remembered: callers must
    // test their condition before each wait.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        _connection = QObject::connect(_notifier, &SyncHttpNotifier::changed, _notifier, [this, waiting] {
            // Disconnecting comes first because resuming may end the coroutine frame that holds
            // this awaiter; nothing here may touch it afterwards.
            QObject::disconnect(_connection);
            waiting.resume();
        });
    }
    void await_resume() const noexcept {}

private:
    SyncHttpNotifier *_notifier;
    QMetaObject::Connection _connection;
};

bool hasStatus(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace

SyncHttpExchange::SyncHttpExchange(QNetworkReply *reply, const SyncHttpLimits &limits, SyncTimers &timers)
    : _reply(reply)
    , _limits(limits)
    , _notifier(new SyncHttpNotifier)
{
    _deadline = timers.create([this] {
        // Set before the abort is queued, so that throwIfFailed() sees the time-out ahead of the
        // cancellation error the abort leaves.
        _timedOut = true;
        // Not from inside the timer's own call: the abort may end the exchange and its timer.
        if (_reply) {
            QMetaObject::invokeMethod(
                _reply, [reply = _reply] { reply->abort(); }, Qt::QueuedConnection);
        }
        // The waiting coroutine learns of it after the timer's call, whether or not a reply is left.
        QMetaObject::invokeMethod(
            _notifier, [notifier = _notifier] { notifier->notify(); }, Qt::QueuedConnection);
    });
    _deadline->start(_limits.open);
    QObject::connect(_reply, &QNetworkReply::requestSent, _notifier, [this] {
        // Once the head has arrived the body limit rules, and a later requestSent must not put the
        // head limit back.
        if (!_headSeen) {
            _deadline->start(_limits.head);
        }
    });
    QObject::connect(_reply, &QNetworkReply::metaDataChanged, _notifier, [this] { onChange(); });
    QObject::connect(_reply, &QNetworkReply::readyRead, _notifier, [this] { onChange(); });
    QObject::connect(_reply, &QNetworkReply::finished, _notifier, [this] { onChange(); });
}

SyncHttpExchange::~SyncHttpExchange()
{
    _deadline.reset();
    if (_reply) {
        // abort() emits finished, which would otherwise call onChange() on an object being
        // destroyed.
        QObject::disconnect(_reply, nullptr, _notifier, nullptr);
        if (!_reply->isFinished()) {
            _reply->abort();
        }
        // It may be in the middle of emitting the signal that led here.
        _reply->deleteLater();
    }
    // Deferred because the destructor may be running inside the notifier's own signal, through the
    // coroutine it resumed.
    _notifier->deleteLater();
}

void SyncHttpExchange::onChange()
{
    if (!_reply) {
        return;
    }
    // Until a status is seen, changes leave the current deadline running. After that each one
    // restarts the body limit, so a long download may go on as long as no single gap exceeds it.
    if (_reply->isFinished()) {
        _deadline->stop();
    } else if (!_headSeen && hasStatus(*_reply)) {
        _headSeen = true;
        _deadline->start(_limits.bodyStall);
    } else if (_headSeen) {
        _deadline->start(_limits.bodyStall);
    }
    // Must stay last: the resumed coroutine may destroy this exchange.
    _notifier->notify();
}

void SyncHttpExchange::close()
{
    _closed = true;
    _deadline->stop();
    if (_reply) {
        // Without this the abort would reach onChange() and wake the waiter before close() has
        // finished; the single wake-up comes below.
        QObject::disconnect(_reply, nullptr, _notifier, nullptr);
        _reply->abort();
    }
    _notifier->notify();
}

QCoro::Task<> SyncHttpExchange::nextChange()
{
    co_await NextChange(_notifier);
}

void SyncHttpExchange::throwIfFailed() const
{
    // Tested first, because a time-out may have aborted the reply or left none at all.
    if (_timedOut) {
        throw SyncNetworkError(SyncNetworkError::Kind::timeout, QStringLiteral("sin respuesta a tiempo"));
    }
    if (!_reply) {
        throw SyncNetworkError(SyncNetworkError::Kind::connection, QStringLiteral("conexión cerrada"));
    }
    const QNetworkReply::NetworkError error = _reply->error();
    if (error == QNetworkReply::NoError) {
        return;
    }
    // Qt names an error after many statuses; an answer with a status is the caller's to judge.
    // Only a broken transfer fails here.
    const bool transferBroken = error < QNetworkReply::ProxyConnectionRefusedError
                                || (error >= QNetworkReply::ProtocolUnknownError
                                    && error <= QNetworkReply::ProtocolFailure);
    // A 404 lies between the two ranges and returns here, its status left to the caller. A
    // connection dropped by the remote host throws even when a 200 had already arrived, since the
    // body may be cut short.
    if (!transferBroken && hasStatus(*_reply)) {
        return;
    }
    SyncNetworkError::Kind kind = SyncNetworkError::Kind::connection;
    if (error == QNetworkReply::SslHandshakeFailedError) {
        kind = SyncNetworkError::Kind::tls;
    } else if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError) {
        kind = SyncNetworkError::Kind::timeout;
    } else if (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure) {
        kind = SyncNetworkError::Kind::protocol;
    }
    throw SyncNetworkError(kind, _reply->errorString());
}

QCoro::Task<int> SyncHttpExchange::head()
{
    while (_reply && !_closed && !_timedOut && !_reply->isFinished() && !hasStatus(*_reply)) {
        co_await nextChange();
    }
    if (_closed) {
        throw SyncNetworkError(SyncNetworkError::Kind::connection, QStringLiteral("cerrada por el registro"));
    }
    // With a time-out or no reply this call throws, so the reply exists below. A finished reply
    // may pass it without error and still lack a status, which the next test catches.
    if (!_reply || _reply->isFinished() || _timedOut) {
        throwIfFailed();
    }
    if (!hasStatus(*_reply)) {
        throw SyncNetworkError(SyncNetworkError::Kind::protocol, QStringLiteral("respuesta sin estado"));
    }
    co_return _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QCoro::Task<std::optional<QByteArray>> SyncHttpExchange::nextPiece()
{
    constexpr qint64 pieceSize = 256 * 1024;
    while (true) {
        if (_closed) {
            co_return std::nullopt;
        }
        // This throws in both cases, so the code below can rely on the reply.
        if (_timedOut || !_reply) {
            throwIfFailed();
        }
        // Buffered bytes are handed out before the end or a failure is looked at. If 600 KiB are
        // waiting, they come as pieces of 256, 256 and 88 KiB.
        if (_reply->bytesAvailable() > 0) {
            co_return _reply->read(pieceSize);
        }
        if (_reply->isFinished()) {
            throwIfFailed();
            co_return std::nullopt;
        }
        co_await nextChange();
    }
}

QCoro::Task<QByteArray> SyncHttpExchange::readAll()
{
    QByteArray body;
    // The loop ends on the absence of a piece. If a piece fails, the exception drops what was
    // gathered, so a partial body is not returned.
    while (std::optional<QByteArray> piece = co_await nextPiece()) {
        body += *piece;
    }
    co_return body;
}

QCoro::Task<> SyncHttpExchange::discard()
{
    try {
        while (co_await nextPiece()) {
        }
    } catch (const SyncNetworkError &) {
        // The answer is already known; a broken rest changes nothing.
    }
}

QByteArray SyncHttpExchange::header(const QByteArray &name) const
{
    return _reply ? _reply->rawHeader(name) : QByteArray();
}

#include "sync_http_exchange.moc"
