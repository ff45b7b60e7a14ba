#pragma once

#include "data/sync/sync_server_requests.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class RandomSource;
class SyncConnectivity;
class HttpExchange;
class Timer;

// One long-lived connection to the server's event stream. The server says hello (active
// registers, its cursor) and announces changes; when it is ahead of the stored cursor a quick
// pull is asked for. Reconnects by itself with a randomised back-off; no error escapes it.
class SyncStreamClient final : public QObject
{
    Q_OBJECT

public:
    struct Callbacks
    {
        // The stored pull cursor, absent without credentials.
        std::function<std::optional<QString>()> currentCursor;
        std::function<void(int)> onActiveRegisters;
        std::function<void(const QString &cursor)> onChanged;
        // Once per connection, when its first complete line arrives.
        std::function<void()> onConnected;
    };

    static constexpr std::chrono::milliseconds openLimit{15000};
    static constexpr std::chrono::milliseconds silenceLimit{50000};
    static constexpr std::chrono::milliseconds unavailableWait{300000};

    SyncStreamClient(SyncServerAddress address, QString token, SyncConnectivity &connectivity,
                     Callbacks callbacks, TimerFactory &timers, RandomSource &random,
                     QObject *parent = nullptr);
    ~SyncStreamClient() override;

    void start();
    // Completes once the loop has ended.
    QCoro::Task<> stop();
    // While disconnected, starts the next attempt now.
    void nudge();

    bool isRunning() const { return _running; }
    bool isConnected() const { return _connected; }
    // The back-off step for an attempt count: 1, 2, 4, 8, 16, then 30 s.
    static std::chrono::milliseconds backoffStep(int attempts);
    // Whether an announced cursor is ahead of the stored one (see the rules in the source).
    static bool isNewer(const QString &announced, const std::optional<QString> &stored);

private:
    enum class Outcome { closedAfterOpen, unavailable };
    class Wait;

    QCoro::Task<> loop();
    QCoro::Task<Outcome> connectOnce();
    void dispatch(const QString &name, const QString &data);
    void wake();
    void setConnected(bool connected);

    SyncServerRequests _requests;
    SyncConnectivity &_connectivity;
    Callbacks _callbacks;
    RandomSource &_random;
    std::unique_ptr<Timer> _delay;
    // Runs from the response head and restarts on each complete line only: a server that
    // trickles bytes without ever ending a line is as silent as one that sends nothing.
    std::unique_ptr<Timer> _silence;
    std::unique_ptr<HttpExchange> _exchange;
    std::coroutine_handle<> _waiting;
    std::coroutine_handle<> _stopping;
    int _attempts = 0;
    bool _running = false;
    bool _looping = false;
    bool _connected = false;
};
