#pragma once

#include "data/events/events_types.h"
#include "data/sync/sync_report.h"
#include "data/sync/sync_status.h"
#include "domain/base/timestamp.h"
#include "domain/events/event.h"

#include <QHash>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <vector>

class Clock;
class EventLog;
class EventStoreSqlite;
class SyncClient;
class SyncContactReporter;

// Pending events leave the register's log for the server in batches, one push run at a time; the
// status (pending, failed, last success) is announced after every recording and every run.
class PushSynchronizer final : public QObject
{
    Q_OBJECT

public:
    static constexpr int batchSize = 200;
    // Refusals the server means to retry keep an event pending up to this many times per start.
    static constexpr int retryLimit = 20;

    PushSynchronizer(SyncClient &client, EventLog &log, const Clock &clock, QObject *parent = nullptr);
    ~PushSynchronizer() override;

    // One push run; false when it failed or another run was already in progress (which then
    // runs once more when it ends).
    QCoro::Task<bool> sync();
    QCoro::Task<SyncReport> syncWithReport();
    int reviveOutdatedFailures();
    // Stops the status signal; a push reply arriving later is dropped.
    void close();

    void setContactReporter(SyncContactReporter *reporter) { _contactReporter = reporter; }

    bool isRunning() const { return _running; }
    const std::optional<SyncStatus> &lastStatus() const { return _lastStatus; }
    std::optional<Timestamp> lastSuccessfulSync() const { return _lastSuccessfulSync; }
    std::exception_ptr lastError() const { return _lastError; }
    // Counts of the current or last run.
    qint64 uploadedCount() const { return _uploadedCount; }
    qint64 failedCount() const { return _failedCount; }

signals:
    void statusChanged(const SyncStatus &status);

private:
    struct RunOutcome
    {
        bool completed = false;
        qint64 uploaded = 0;
        qint64 failed = 0;
    };

    QCoro::Task<RunOutcome> run();
    void emitStatus();
    void emitStatusQuietly();
    std::vector<RefusedEvent> refusalsToFail(const std::vector<RefusedEvent> &rejected);
    void startRerun();

    SyncClient &_client;
    EventStoreSqlite &_store;
    const Clock &_clock;
    SyncContactReporter *_contactReporter = nullptr;
    // Retryable refusals seen per event id since this start.
    QHash<QString, int> _retryCounts;
    bool _running = false;
    bool _rerunRequested = false;
    bool _closed = false;
    std::optional<Timestamp> _lastSuccessfulSync;
    std::optional<SyncStatus> _lastStatus;
    std::exception_ptr _lastError;
    qint64 _uploadedCount = 0;
    qint64 _failedCount = 0;
};
