#pragma once

#include "data/events/events_types.h"
#include "data/sync/sync_report.h"
#include "data/sync/sync_status.h"
#include "domain/event.h"

#include <QHash>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <vector>

class Clock;
class EventStoreSqlite;
class SyncClient;
class SyncContactReporter;
class UlidGenerator;

// Records an event of this register's identity: type, payload and its own projection.
using EventRecorder = std::function<Event(EventType type, Json payload, const EventProjection &project)>;

// The register's outbox: every event is born here, and pending events leave here for the server
// in batches, one push run at a time.
class SyncQueue final : public QObject
{
    Q_OBJECT

public:
    static constexpr int batchSize = 200;
    // Refusals the server means to retry keep an event pending up to this many times per start.
    static constexpr int retryLimit = 20;

    SyncQueue(SyncClient &client, EventStoreSqlite &store, const Clock &clock, UlidGenerator &ids,
              QObject *parent = nullptr);
    ~SyncQueue() override;

    // The only way an event comes into existence. Numbering, storing, `project` (this register's
    // own read models) and the registered local appliers commit together: when any of them
    // throws, nothing is recorded and the error reaches the caller.
    Event record(EventType type, const Identity &identity, Json payload, const EventProjection &project = {});
    // Binds the register's identity, for the stores and screens that record events.
    EventRecorder recorderFor(Identity identity);
    // Appliers run in registration order on every recorded event; the list only grows. Adding
    // one while the list is being walked fails the recording in progress.
    void addLocalApplier(EventProjection applier);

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
    void runLocalAppliers(const Event &event);
    void emitStatus();
    void emitStatusQuietly();
    std::vector<RefusedEvent> refusalsToFail(const std::vector<RefusedEvent> &rejected);
    void startRerun();

    SyncClient &_client;
    EventStoreSqlite &_store;
    const Clock &_clock;
    UlidGenerator &_ids;
    SyncContactReporter *_contactReporter = nullptr;
    std::vector<EventProjection> _localAppliers;
    int _walkingAppliers = 0;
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
