#include "http_exchange.h"

#include "net/network_errors.h"
#include "net/timer_factory.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <coroutine>

// Wakes the waiting coroutine on any change of the reply. It is separate from the exchange so
// that the exchange may be destroyed from inside the wake-up.
class HttpReplyNotifier final : public QObject
{
    Q_OBJECT
signals:
    void changed();

public:
    void notify() { emit changed(); }
};

void DeleteNetworkLater::operator()(QNetworkAccessManager *network) const
{
    network->deleteLater();
}

RequestNetwork makeRequestNetwork()
{
    return RequestNetwork(new QNetworkAccessManager);
}

std::unique_ptr<HttpExchange> HttpExchange::send(QNetworkAccessManager &network,
                                                 const QNetworkRequest &request, const QByteArray &verb,
                                                 const QByteArray &body, const HttpLimits &limits,
                                                 TimerFactory &timers)
{
    QNetworkReply *reply = nullptr;
    if (verb == "GET") {
        reply = network.get(request);
    } else if (verb == "POST") {
        reply = network.post(request, body);
    } else if (verb == "PUT") {
        reply = network.put(request, body);
    } else {
        reply = network.sendCustomRequest(request, verb, body);
    }
    return std::make_unique<HttpExchange>(reply, limits, timers);
}

HttpExchange::HttpExchange(QNetworkReply *reply, const HttpLimits &limits, TimerFactory &timers)
    : _url(reply->url())
    , _reply(reply)
    , _limits(limits)
    , _notifier(new HttpReplyNotifier)
{
    // The network thread stops reading once this much waits unread: a server that sends
    // without end must not fill the memory faster than the caller reads and judges it.
    _reply->setReadBufferSize(readBufferBytes);
    _deadline = timers.create([this] { expire(); });
    _bodyDeadline = timers.create([this] { expire(); });
    _deadline->start(_limits.open, TimerMode::singleShot);
    QObject::connect(_reply, &QNetworkReply::requestSent, _notifier, [this] {
        if (!_headSeen) {
            _deadline->start(_limits.head, TimerMode::singleShot);
        }
    });
    QObject::connect(_reply, &QNetworkReply::metaDataChanged, _notifier, [this] { onChange(); });
    QObject::connect(_reply, &QNetworkReply::readyRead, _notifier, [this] { onChange(); });
    QObject::connect(_reply, &QNetworkReply::finished, _notifier, [this] { onChange(); });
    // A reply deleted with its network manager never finishes: the waiting coroutine is woken to
    // find it gone and fail, instead of staying suspended for good. Only the notifier is touched
    // here, as the wake-up may end the exchange.
    QObject::connect(_reply, &QObject::destroyed, _notifier, [notifier = _notifier] { notifier->notify(); });
}

HttpExchange::~HttpExchange()
{
    _deadline.reset();
    _bodyDeadline.reset();
    if (_reply) {
        QObject::disconnect(_reply, nullptr, _notifier, nullptr);
        if (!_reply->isFinished()) {
            _reply->abort();
        }
        // It may be in the middle of emitting the signal that led here.
        _reply->deleteLater();
    }
    _notifier->deleteLater();
}

void HttpExchange::onChange()
{
    if (!_reply) {
        return;
    }
    if (_reply->isFinished()) {
        _deadline->stop();
        _bodyDeadline->stop();
    } else if (!_headSeen && _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        _headSeen = true;
        _deadline->stop();
        if (_limits.bodyStall) {
            _deadline->start(*_limits.bodyStall, TimerMode::singleShot);
        }
        if (_limits.wholeBody) {
            _bodyDeadline->start(*_limits.wholeBody, TimerMode::singleShot);
        }
    } else if (_headSeen && _limits.bodyStall) {
        _deadline->start(*_limits.bodyStall, TimerMode::singleShot);
    }
    _notifier->notify();
}

void HttpExchange::expire()
{
    if (_timedOut || _closed) {
        return;
    }
    _timedOut = true;
    _deadline->stop();
    _bodyDeadline->stop();
    // Never from inside a timer's own call: the abort may end the exchange and its timers. The
    // reply is no longer heard first: a waiter woken by the abort's own signals could drop the
    // network manager, and with it the reply, while the abort is still running on it.
    if (_reply) {
        QMetaObject::invokeMethod(
            _reply,
            [reply = _reply, notifier = _notifier] {
                QObject::disconnect(reply, nullptr, notifier, nullptr);
                reply->abort();
            },
            Qt::QueuedConnection);
    }
    // The waiting coroutine learns of it after this call, whether or not a reply is left.
    QMetaObject::invokeMethod(
        _notifier, [notifier = _notifier] { notifier->notify(); }, Qt::QueuedConnection);
}

void HttpExchange::close()
{
    _closed = true;
    _deadline->stop();
    _bodyDeadline->stop();
    if (_reply) {
        QObject::disconnect(_reply, nullptr, _notifier, nullptr);
        _reply->abort();
    }
    _notifier->notify();
}

namespace {

// Resumes the waiting coroutine on the next change, at once and only once. (An awaiter on a
// queued connection would be resumed once per change that arrived while it waited.)
class NextChange final
{
public:
    explicit NextChange(HttpReplyNotifier *notifier)
        : _notifier(notifier)
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        _connection = QObject::connect(_notifier, &HttpReplyNotifier::changed, _notifier, [this, waiting] {
            QObject::disconnect(_connection);
            waiting.resume();
        });
    }
    void await_resume() const noexcept {}

private:
    HttpReplyNotifier *_notifier;
    QMetaObject::Connection _connection;
};

} // namespace

QCoro::Task<> HttpExchange::nextChange()
{
    co_await NextChange(_notifier);
}

void HttpExchange::throwIfFailed() const
{
    if (_timedOut) {
        throw NetworkError(NetworkError::Kind::timeout, _url);
    }
    if (!_reply) {
        throw NetworkError(NetworkError::Kind::connection, _url);
    }
    const QNetworkReply::NetworkError error = _reply->error();
    if (error == QNetworkReply::NoError) {
        return;
    }
    // Qt names an error after many statuses (400 is an "invalid operation", 407 a proxy error):
    // an answer with a status is the caller's to judge. Only a broken transfer is a failure.
    const bool transferBroken =
        error < QNetworkReply::ProxyConnectionRefusedError
        || (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::ProxyTimeoutError)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
    if (!transferBroken && _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        return;
    }
    NetworkError::Kind kind = NetworkError::Kind::connection;
    if (error == QNetworkReply::SslHandshakeFailedError) {
        kind = NetworkError::Kind::tls;
    } else if (error == QNetworkReply::TimeoutError) {
        kind = NetworkError::Kind::timeout;
    } else if (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure) {
        kind = NetworkError::Kind::protocol;
    }
    throw NetworkError(kind, _url, _reply->errorString());
}

QCoro::Task<int> HttpExchange::head()
{
    while (_reply && !_closed && !_timedOut && !_reply->isFinished()
           && !_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        co_await nextChange();
    }
    if (_closed) {
        throw NetworkError(NetworkError::Kind::connection, _url, QStringLiteral("cerrada por el registro"));
    }
    if (!_reply || _reply->isFinished() || _timedOut) {
        throwIfFailed();
    }
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw NetworkError(NetworkError::Kind::protocol, _url);
    }
    co_return status.toInt();
}

QCoro::Task<std::optional<QByteArray>> HttpExchange::nextPiece()
{
    constexpr qint64 pieceSize = qint64{256} * 1024;
    while (true) {
        if (_closed) {
            co_return std::nullopt;
        }
        if (_timedOut || !_reply) {
            throwIfFailed();
        }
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

QCoro::Task<std::optional<QByteArray>> HttpExchange::readAtMost(qint64 limit)
{
    QByteArray body;
    while (std::optional<QByteArray> piece = co_await nextPiece()) {
        if (body.size() + piece->size() > limit) {
            co_return std::nullopt;
        }
        body += *piece;
    }
    co_return body;
}

QCoro::Task<> HttpExchange::discard()
{
    try {
        qint64 read = 0;
        while (std::optional<QByteArray> piece = co_await nextPiece()) {
            read += piece->size();
            if (read > discardLimit) {
                break;
            }
        }
    } catch (const NetworkError &) {
        // The answer is already known; a broken rest changes nothing.
    }
    close();
}

QByteArray HttpExchange::header(const QByteArray &name) const
{
    return _reply ? _reply->rawHeader(name) : QByteArray();
}

#include "http_exchange.moc"
