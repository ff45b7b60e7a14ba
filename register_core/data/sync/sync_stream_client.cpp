/*
 * Keeps an event-stream connection going from one coroutine: loop() runs connectOnce(), waits out
 * a delay and tries again until stop() clears _running. Pieces of the response go through the SSE
 * parser, and dispatch() turns its events into callbacks. During the delay the loop's handle is
 * parked in _waiting, where the delay timer, nudge() or stop() can resume it; stop() parks its own
 * handle in _stopping, which the loop resumes as it ends.
 */
#include "sync_stream_client.h"

#include "data/sync/sse_parser.h"
#include "data/sync/sync_connectivity.h"
#include "data/sync/sync_network_error.h"
#include "data/sync/sync_random.h"
#include "net/network_errors.h"
#include "net/timer_factory.h"

#include <QLoggingCategory>
#include <QPointer>

#include <array>

namespace {

Q_LOGGING_CATEGORY(streamLog, "lumaro.sync.stream")

constexpr std::array<int, 6> backoffSeconds{1, 2, 4, 8, 16, 30};

// The whole text must be a decimal number that fits 64 bits: "42" gives 42, while "42a" or an
// empty text gives nothing.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// An empty callback is skipped. A std::exception from a listener is logged and goes no further, so
// it does not break the connection that was delivering the event.
template <typename Callback, typename... Args> void callGuarded(const Callback &callback, Args &&...args)
{
    if (!callback) {
        return;
    }
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception &error) {
        qCWarning(streamLog) << "el aviso del servidor falló:" << error.what();
    }
}

} // namespace

// Suspends unconditionally and leaves the coroutine's handle in the given slot; whoever takes the
// handle out resumes it. A slot holds one waiter, so a second wait on it would overwrite the
// first.
class SyncStreamClient::Wait final
{
public:
    explicit Wait(std::coroutine_handle<> &slot)
        : _slot(&slot)
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { *_slot = waiting; }
    void await_resume() const noexcept {}

private:
    std::coroutine_handle<> *_slot;
};

SyncStreamClient::SyncStreamClient(SyncServerAddress address, QString token, SyncConnectivity &connectivity,
                                   Callbacks callbacks, TimerFactory &timers, RandomSource &random,
                                   QObject *parent)
    : QObject(parent)
    , _requests(std::move(address), std::move(token), timers)
    , _connectivity(connectivity)
    , _callbacks(std::move(callbacks))
    , _random(random)
    , _delay(timers.create([this] { wake(); }))
    , _silence(timers.create([this] {
        // The loop drops the exchange after each attempt, so there may be none to expire.
        if (_exchange) {
            _exchange->expire();
        }
    }))
{
}

SyncStreamClient::~SyncStreamClient() = default;

// Counts outside the table are clamped to its ends: 0 gives 1 s, 3 gives 8 s, and 5 or more stays
// at 30 s.
std::chrono::milliseconds SyncStreamClient::backoffStep(int attempts)
{
    const auto index =
        static_cast<std::size_t>(std::clamp(attempts, 0, static_cast<int>(backoffSeconds.size()) - 1));
    return std::chrono::seconds(backoffSeconds.at(index));
}

// Against a stored "9", "12" is newer and "9" is not, while "abc" counts as newer because it
// cannot be compared. With nothing stored, whatever is announced is newer.
bool SyncStreamClient::isNewer(const QString &announced, const std::optional<QString> &stored)
{
    if (!stored) {
        return true;
    }
    const std::optional<qint64> announcedNumber = wholeNumber(announced);
    const std::optional<qint64> storedNumber = wholeNumber(*stored);
    // Cursors are compared as numbers only when both are numbers; anything else may be news.
    return !(announcedNumber && storedNumber && *storedNumber >= *announcedNumber);
}

void SyncStreamClient::start()
{
    if (_running) {
        return;
    }
    // Set before the call, because a QCoro task starts running at once and the loop's condition
    // reads this flag.
    _running = true;
    // Not awaited: the loop catches everything and ends only when stopped.
    [[maybe_unused]] QCoro::Task<> running = loop();
}

QCoro::Task<> SyncStreamClient::stop()
{
    if (!_running && !_looping) {
        co_return;
    }
    _running = false;
    // The flag is already down here, so a loop woken from its delay finds it false and ends
    // instead of connecting again.
    wake();
    // An attempt in progress is not parked in _waiting and the wake does not reach it; its
    // exchange is closed instead.
    if (_exchange) {
        _exchange->close();
    }
    // The wake may already have run the loop to its end. Waiting then would hang, since the loop
    // resumes _stopping only once, as it finishes.
    if (_looping) {
        co_await Wait(_stopping);
    }
}

// During an attempt that is not yet connected nothing is parked in _waiting, so a nudge changes
// nothing; it only cuts a delay short.
void SyncStreamClient::nudge()
{
    if (!_connected) {
        wake();
    }
}

void SyncStreamClient::wake()
{
    _delay->stop();
    if (_waiting) {
        // The slot is emptied before resuming, because the loop runs on at once and may park
        // itself here again.
        std::exchange(_waiting, nullptr).resume();
    }
}

void SyncStreamClient::setConnected(bool connected)
{
    _connected = connected;
    _connectivity.setStreamConnected(connected);
}

QCoro::Task<> SyncStreamClient::loop()
{
    _looping = true;
    // The object may be destroyed while the loop is suspended, so the loop looks at this pointer
    // after its awaits, before it touches a member.
    QPointer<SyncStreamClient> alive(this);
    while (_running) {
        bool unavailable = false;
        try {
            unavailable = co_await connectOnce() == Outcome::unavailable;
            if (!alive) {
                co_return;
            }
        } catch (...) {
            if (!alive) {
                co_return;
            }
            // An attempt that ends because of stop() is no failure, and a lost stream is not
            // reported while the server was heard from recently.
            if (_running && !_connectivity.hasRecentContact()) {
                _connectivity.reportFailure(std::current_exception());
            }
        }
        // Reached after a normal end and after an error alike, so the next attempt starts with no
        // silence timer running, no old exchange and the state disconnected.
        _silence->stop();
        _exchange.reset();
        setConnected(false);
        if (!_running) {
            break;
        }
        // Taken after the attempt: a stream that spoke has reset the counter, so however it
        // ended the series starts again from its first step.
        const qint64 half = backoffStep(_attempts).count() / 2;
        // With _attempts at 2 the step is 4000 ms: 2000 ms are fixed and the rest is drawn with
        // 2000 as its bound, which spreads out clients that lost the server together. An
        // unavailable stream waits 300000 ms.
        const std::chrono::milliseconds delay =
            unavailable ? unavailableWait : std::chrono::milliseconds(half + randomUpTo(_random, half));
        ++_attempts;
        _delay->start(delay, TimerMode::singleShot);
        co_await Wait(_waiting);
        if (!alive) {
            co_return;
        }
    }
    _looping = false;
    // Last step, with no member touched after it: the resumed stop() runs at once and its caller
    // may destroy this object.
    if (_stopping) {
        std::exchange(_stopping, nullptr).resume();
    }
}

QCoro::Task<SyncStreamClient::Outcome> SyncStreamClient::connectOnce()
{
    const SyncHeaders headers{{"accept", "text/event-stream"}, {"cache-control", "no-cache"}};
    _exchange = _requests.open(QStringLiteral("/sync/stream"), headers,
                               HttpLimits{openLimit, openLimit, std::nullopt});
    HttpExchange *exchange = _exchange.get();
    int status = 0;
    try {
        status = co_await exchange->head();
    } catch (const NetworkError &error) {
        throw SyncNetworkError::from(error);
    }
    // Started before the status is judged, so it also covers the discarding of a refused
    // response's body.
    _silence->start(silenceLimit, TimerMode::singleShot);
    // Parameters are cut off: "text/event-stream; charset=utf-8" compares as "text/event-stream".
    const QByteArray mediaType = exchange->header("content-type").split(';').constFirst().trimmed().toLower();
    if (status != 200 || mediaType != "text/event-stream") {
        co_await exchange->discard();
        // A refusal is still an answer, so it counts as contact although no stream is open.
        _connectivity.reportContact();
        co_return Outcome::unavailable;
    }
    setConnected(true);
    _connectivity.reportContact();
    // A 200 alone proves little: a hostile or broken server may accept the stream and then
    // flood one endless line. Only a complete line resets the back-off and runs the sync that
    // follows a connection, or each reconnect would start a full sync about once a second.
    bool heard = false;
    const auto hear = [this, &heard] {
        if (!heard) {
            heard = true;
            _attempts = 0;
            callGuarded(_callbacks.onConnected);
        }
    };
    // The first event may end in the same piece as the first line: the connection is announced
    // before what the server says on it.
    SseParser parser([this, &hear](const QString &name, const QString &data) {
        hear();
        dispatch(name, data);
    });
    try {
        while (std::optional<QByteArray> piece = co_await exchange->nextPiece()) {
            if (parser.feed(*piece) > 0) {
                _silence->start(silenceLimit, TimerMode::singleShot);
                // A line that completes no event, such as an SSE comment, never reaches the
                // parser's handler, so the connection is announced from here as well.
                hear();
            }
        }
    } catch (const NetworkError &error) {
        if (error.kind() == NetworkError::Kind::timeout) {
            throw SyncNetworkError(SyncNetworkError::Kind::timeout, QStringLiteral("stream callado"));
        }
        throw SyncNetworkError::from(error);
    }
    co_return Outcome::closedAfterOpen;
}

void SyncStreamClient::dispatch(const QString &name, const QString &data)
{
    if (name != QStringLiteral("hello") && name != QStringLiteral("changed")) {
        return;
    }
    Json json;
    try {
        // An event without data is read as an empty object, since an empty text would not parse.
        const std::string text = data.isEmpty() ? std::string("{}") : data.toStdString();
        json = parseJson(text);
    } catch (const std::exception &) {
        return;
    }
    if (!json.is_object()) {
        json = Json::object();
    }
    if (name == QStringLiteral("hello") && json.contains("activeRegistersInBranch")
        && json["activeRegistersInBranch"].is_number_integer()) {
        callGuarded(_callbacks.onActiveRegisters, json["activeRegistersInBranch"].get<int>());
    }
    if (!json.contains("cursor") || !json["cursor"].is_string()) {
        return;
    }
    const QString cursor = QString::fromStdString(json["cursor"].get<std::string>());
    // Without a currentCursor callback nothing counts as stored, so an announced cursor is passed
    // on.
    const std::optional<QString> stored =
        _callbacks.currentCursor ? _callbacks.currentCursor() : std::nullopt;
    if (isNewer(cursor, stored)) {
        callGuarded(_callbacks.onChanged, cursor);
    }
}
