/*
 * Stores new events and pushes the pending ones to the server in batches. Recording hands the
 * store one append that builds the event and runs its projection and the local appliers, then
 * publishes the queue's counts. A run loops over pending events: push a batch, mark accepted and
 * duplicate ids as sent, mark lasting refusals as failed. _running admits one run at a time, and a
 * sync() made meanwhile sets _rerunRequested. A push suspends the run, so when the reply arrives
 * the run checks that the queue still exists and is open before writing to the store.
 */
#include "sync_queue.h"

#include "data/events/event_store_sqlite.h"
#include "data/sync/sync_client.h"
#include "data/sync/sync_contact_reporter.h"
#include "domain/clock.h"
#include "domain/errors.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {

Q_LOGGING_CATEGORY(syncQueueLog, "lumaro.sync")

bool isRetryable(const QString &reason)
{
    // The match is on literal, case-sensitive text. If either phrase is reworded at its source,
    // such a refusal counts as final the first time it is seen.
    return reason.contains(QStringLiteral("todavía no existe en el servidor"))
           || reason.contains(QStringLiteral("se reintentará"));
}

// Raises a depth counter for its own lifetime, so the count drops back even when an applier
// throws. A counter, unlike a flag, stays above zero when an inner walk ends inside an outer one.
class WalkGuard final
{
public:
    explicit WalkGuard(int &depth)
        : _depth(depth)
    {
        ++_depth;
    }
    ~WalkGuard() { --_depth; }
    WalkGuard(const WalkGuard &) = delete;
    WalkGuard &operator=(const WalkGuard &) = delete;

private:
    int &_depth;
};

} // namespace

SyncQueue::SyncQueue(SyncClient &client, EventStoreSqlite &store, const Clock &clock, UlidGenerator &ids,
                     QObject *parent)
    : QObject(parent)
    , _client(client)
    , _store(store)
    , _clock(clock)
    , _ids(ids)
{
}

SyncQueue::~SyncQueue() = default;

Event SyncQueue::record(EventType type, const Identity &identity, Json payload,
                        const EventProjection &project)
{
    Event event = _store.append(
        [&](qint64 sequence) {
            // The payload is moved out here, so this lambda can build a correct event once per
            // append.
            return Event::create(identity, type, std::move(payload), sequence, _clock, _ids);
        },
        [&](const Event &stored) {
            if (project) {
                project(stored);
            }
            runLocalAppliers(stored);
        });
    // The event is committed: from here on nothing may throw, or a caller's retry would record
    // the same fact twice.
    emitStatusQuietly();
    return event;
}

EventRecorder SyncQueue::recorderFor(Identity identity)
{
    // The returned function keeps a plain `this`: it must not be called after the queue is
    // destroyed.
    return
        [this, identity = std::move(identity)](EventType type, Json payload, const EventProjection &project) {
            return record(type, identity, std::move(payload), project);
        };
}

void SyncQueue::addLocalApplier(EventProjection applier)
{
    // Growing the vector may move its elements and invalidate the loop in runLocalAppliers, so the
    // addition is refused during a walk.
    if (_walkingAppliers > 0) {
        throw StateError(QStringLiteral("No se puede agregar un aplicador mientras se registra un evento."));
    }
    _localAppliers.push_back(std::move(applier));
}

void SyncQueue::runLocalAppliers(const Event &event)
{
    WalkGuard walking(_walkingAppliers);
    for (const EventProjection &applier : _localAppliers) {
        applier(event);
    }
}

void SyncQueue::emitStatus()
{
    SyncStatus status{_store.pendingCount(), _lastSuccessfulSync, _store.failedCount()};
    // Kept even after close(), so lastStatus() stays current while the signal is silent.
    _lastStatus = status;
    if (!_closed) {
        emit statusChanged(status);
    }
}

void SyncQueue::emitStatusQuietly()
{
    try {
        emitStatus();
    } catch (const std::exception &error) {
        qCWarning(syncQueueLog) << "no se pudo publicar el estado de la cola:" << error.what();
    }
}

std::vector<RefusedEvent> SyncQueue::refusalsToFail(const std::vector<RefusedEvent> &rejected)
{
    std::vector<RefusedEvent> failed;
    for (const RefusedEvent &refusal : rejected) {
        // Only retryable refusals are counted, because && stops at the first false. With a limit
        // of 20, refusals 1 to 19 leave the event pending; the 20th makes the count 20, which is
        // not below the limit, and the event fails.
        if (isRetryable(refusal.reason) && ++_retryCounts[refusal.id] < retryLimit) {
            continue;
        }
        failed.push_back(refusal);
    }
    for (const RefusedEvent &refusal : failed) {
        // Forgetting the count gives an event that is revived later its full number of retries
        // again.
        _retryCounts.remove(refusal.id);
    }
    return failed;
}

QCoro::Task<bool> SyncQueue::sync()
{
    const RunOutcome outcome = co_await run();
    co_return outcome.completed;
}

QCoro::Task<SyncQueue::RunOutcome> SyncQueue::run()
{
    if (_closed) {
        co_return RunOutcome{};
    }
    if (_running) {
        // The run in progress picks this up, either by looping once more or by starting a new run
        // at its end.
        _rerunRequested = true;
        co_return RunOutcome{};
    }
    _running = true;
    _uploadedCount = 0;
    _failedCount = 0;
    // The queue may be destroyed while the push is suspended. This pointer lives in the
    // coroutine's own frame and then reads null, so the check after the push touches no member.
    QPointer<SyncQueue> alive(this);
    try {
        for (;;) {
            // Cleared before the pending events are read, so a request arriving during the push is
            // still set when the loop decides whether to go on.
            _rerunRequested = false;
            std::vector<Event> batch = _store.pending();
            if (batch.empty()) {
                break;
            }
            const auto batchLength = static_cast<int>(batch.size());
            const PushResult result = co_await _client.push(std::move(batch));
            if (!alive) {
                co_return RunOutcome{};
            }
            if (_closed) {
                // The register is shutting down: a late reply is never written to its database.
                _running = false;
                co_return RunOutcome{};
            }
            if (_contactReporter) {
                _contactReporter->reportContact();
            }
            // Duplicates are marked sent like accepted events, and they count as uploaded too.
            const QStringList acknowledged = result.accepted + result.duplicates;
            _store.markSent(acknowledged);
            _uploadedCount += acknowledged.size();
            const std::vector<RefusedEvent> failed = refusalsToFail(result.rejected);
            _store.markFailed(failed);
            _failedCount += static_cast<qint64>(failed.size());
            // A batch the server keeps refusing is not pushed again within the same run.
            if (acknowledged.isEmpty() || (batchLength < batchSize && !_rerunRequested)) {
                break;
            }
        }
    } catch (...) {
        _lastError = std::current_exception();
        if (_contactReporter) {
            _contactReporter->reportFailure(_lastError);
        }
        emitStatusQuietly();
        _running = false;
        _rerunRequested = false;
        co_return RunOutcome{false, _uploadedCount, _failedCount};
    }
    // Reached also when nothing was pending or the server refused everything: a run completes when
    // nothing threw, whatever was accepted.
    _lastSuccessfulSync = _clock.now();
    _lastError = nullptr;
    // Published while _running is still set, so a slot that calls sync() sets _rerunRequested and
    // is served below, not by a nested run.
    emitStatusQuietly();
    _running = false;
    // Taken before a rerun starts and resets the counts.
    const RunOutcome outcome{true, _uploadedCount, _failedCount};
    if (_rerunRequested && !_closed) {
        _rerunRequested = false;
        startRerun();
    }
    co_return outcome;
}

void SyncQueue::startRerun()
{
    // Not awaited: the run catches its own failures, and the task frees itself when it ends.
    [[maybe_unused]] QCoro::Task<bool> rerun = sync();
}

QCoro::Task<SyncReport> SyncQueue::syncWithReport()
{
    if (_running) {
        // Returns before run(), so unlike sync() this asks for no rerun.
        co_return SyncReport::alreadyRunning(_store.pendingCount());
    }
    QPointer<SyncQueue> alive(this);
    const RunOutcome outcome = co_await run();
    if (!alive) {
        co_return SyncReport{};
    }
    std::vector<std::exception_ptr> errors;
    if (!outcome.completed && _lastError) {
        errors.push_back(_lastError);
    }
    co_return SyncReport::from(errors, _store.pendingCount(), outcome.failed, outcome.uploaded,
                               _store.failedCount());
}

int SyncQueue::reviveOutdatedFailures()
{
    const int revived = _store.reviveFailed();
    if (revived > 0) {
        // Not the quiet variant: an error while publishing reaches the caller, although the
        // revival is already done.
        emitStatus();
    }
    return revived;
}

void SyncQueue::close()
{
    // Cancels nothing by itself. A push under way sees the flag when it resumes, later runs return
    // at once, and record() still works.
    _closed = true;
}
