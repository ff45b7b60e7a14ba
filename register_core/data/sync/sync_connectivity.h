#pragma once

#include "data/sync/sync_contact_reporter.h"
#include "domain/base/timestamp.h"

#include <QObject>

#include <memory>
#include <optional>

class Clock;
class Timer;
class TimerFactory;

// Whether the server can be reached, as push, pull and the event stream find it. The cashier is
// warned only when other registers of the branch could be selling too and the server has been
// out of reach for 30 s or more.
class SyncConnectivity final : public QObject, public SyncContactReporter
{
    Q_OBJECT

public:
    static constexpr qint64 warningDelayMicros = 30'000'000;

    SyncConnectivity(const Clock &clock, TimerFactory &timers, int activeRegisters = 1,
                     QObject *parent = nullptr);
    ~SyncConnectivity() override;

    void reportContact() override;
    // Socket errors, time-outs, protocol and TLS failures and 502 to 504 mean unreachable;
    // any other answer of the server is contact.
    void reportFailure(std::exception_ptr error) override;
    void reportUnreachable();
    void setStreamConnected(bool connected);
    void setActiveRegisters(int count);
    bool showOfflineWarning() const;
    // Whether the server was heard from within the last 30 s.
    bool hasRecentContact() const;
    void close();

    static bool meansUnreachable(const std::exception_ptr &error);

    std::optional<Timestamp> lastContact() const { return _lastContact; }
    std::optional<Timestamp> unreachableSince() const { return _unreachableSince; }
    bool isStreamConnected() const { return _streamConnected; }
    int activeRegisters() const { return _activeRegisters; }

signals:
    void changed();

private:
    void armWarning();
    void notify();

    const Clock &_clock;
    std::unique_ptr<Timer> _warning;
    int _activeRegisters;
    std::optional<Timestamp> _lastContact;
    std::optional<Timestamp> _unreachableSince;
    bool _streamConnected = false;
    bool _closed = false;
};
