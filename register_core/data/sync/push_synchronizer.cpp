/*
 * Uploads the pending events of the local log in batches and writes the server's answer for each
 * back to the store. Both sync() and syncWithReport() go through run(), which lets one run work at
 * a time: a sync() made meanwhile only sets a flag that leads to another batch or a rerun. Events
 * are marked only after a reply, so a push that fails leaves its batch pending. The status is
 * published after each recording and when a run completes or fails.
 */
#include "push_synchronizer.h"

#include "data/events/event_log.h"
#include "data/events/event_store_sqlite.h"
#include "data/sync/sync_client.h"
#include "data/sync/sync_contact_reporter.h"
#include "domain/base/clock.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {

Q_LOGGING_CATEGORY(pushLog, "lumaro.sync")

bool isRetryable(const QString &reason)
{
    // Refusals are told apart by the wording of their reason, so these fragments must match the
    // text that arrives; a reason that matches neither is final at the first refusal.
    return reason.contains(QStringLiteral("todavía no existe en el servidor"))
           || reason.contains(QStringLiteral("se reintentará"));
}

} // namespace

PushSynchronizer::PushSynchronizer(SyncClient &client, EventLog &log, const Clock &clock, QObject *parent)
    : QObject(parent)
    , _client(client)
    , _store(log.store())
    , _clock(clock)
{
    // Each recording changes the pending count the status shows.
    connect(&log, &EventLog::recorded, this, [this] { emitStatusQuietly(); });
}

PushSynchronizer::~PushSynchronizer() = default;

void PushSynchronizer::emitStatus()
{
    SyncStatus status{_store.pendingCount(), _lastSuccessfulSync, _store.failedCount()};
    // The last status is kept up to date even after closing, when the signal is no longer sent.
    _lastStatus = status;
    if (!_closed) {
        emit statusChanged(status);
    }
}

void PushSynchronizer::emitStatusQuietly()
{
    // An exception must not leave here: the recorded signal calls this from a slot, and run()
    // calls it before clearing _running, which would then stay set and block later runs.
    try {
        emitStatus();
    } catch (const std::exception &error) {
        qCWarning(pushLog) << "no se pudo publicar el estado de la cola:" << error.what();
    }
}

std::vector<RefusedEvent> PushSynchronizer::refusalsToFail(const std::vector<RefusedEvent> &rejected)
{
    std::vector<RefusedEvent> failed;
    for (const RefusedEvent &refusal : rejected) {
        // The count grows only for retryable reasons. With a limit of 3, the first two refusals
        // leave the event unmarked and the third fails it.
        if (isRetryable(refusal.reason) && ++_retryCounts[refusal.id] < retryLimit) {
            continue;
        }
        failed.push_back(refusal);
    }
    for (const RefusedEvent &refusal : failed) {
        // Forgetting the count gives the event its full number of tries again if it is revived
        // later.
        _retryCounts.remove(refusal.id);
    }
    return failed;
}

QCoro::Task<bool> PushSynchronizer::sync()
{
    // run() catches the errors of a push, so a failed run comes back as false and not as an
    // exception.
    const RunOutcome outcome = co_await run();
    co_return outcome.completed;
}

QCoro::Task<PushSynchronizer::RunOutcome> PushSynchronizer::run()
{
    if (_closed) {
        co_return RunOutcome{};
    }
    if (_running) {
        _rerunRequested = true;
        co_return RunOutcome{};
    }
    _running = true;
    _uploadedCount = 0;
    _failedCount = 0;
    // The object may be destroyed while the push is awaited, so no member may be touched after it
    // until this pointer is checked.
    QPointer<PushSynchronizer> alive(this);
    try {
        for (;;) {
            // Cleared before the queue is read, so a request that comes during the push, perhaps
            // for events not in this batch, is still seen afterwards.
            _rerunRequested = false;
            std::vector<Event> batch = _store.pending();
            if (batch.empty()) {
                break;
            }
            // Taken now because the batch is moved into the push.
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
            // The server already holds the duplicates, so they count as sent too.
            const QStringList acknowledged = result.accepted + result.duplicates;
            _store.markSent(acknowledged);
            _uploadedCount += acknowledged.size();
            const std::vector<RefusedEvent> failed = refusalsToFail(result.rejected);
            _store.markFailed(failed);
            _failedCount += static_cast<qint64>(failed.size());
            // A batch the server keeps refusing is not pushed again within the same run.
            if (acknowledged.isEmpty() || (batchLength < batchSize && !_rerunRequested)) {
                // A batch shorter than batchSize is taken as the end of the queue: with a size of
                // 100, 40 events end the run unless another sync was requested meanwhile, while a
                // full 100 leads to another read.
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
        // A rerun asked for during a failed run is dropped, so a failing connection is not tried
        // again at once.
        _rerunRequested = false;
        co_return RunOutcome{false, _uploadedCount, _failedCount};
    }
    // A run that found nothing to send, or had its events refused, also counts as a successful
    // contact.
    _lastSuccessfulSync = _clock.now();
    _lastError = nullptr;
    // Sent while _running is still set: a slot that calls sync() here only requests the rerun
    // started below, and no second run begins inside this one.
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

void PushSynchronizer::startRerun()
{
    // Not awaited: the run catches its own failures, and the task frees itself when it ends.
    [[maybe_unused]] QCoro::Task<bool> rerun = sync();
}

QCoro::Task<SyncReport> PushSynchronizer::syncWithReport()
{
    // Unlike sync(), this asks for no rerun; it only reports the run under way.
    if (_running) {
        co_return SyncReport::alreadyRunning(_store.pendingCount());
    }
    QPointer<PushSynchronizer> alive(this);
    const RunOutcome outcome = co_await run();
    if (!alive) {
        co_return SyncReport{};
    }
    std::vector<std::exception_ptr> errors;
    if (!outcome.completed && _lastError) {
        errors.push_back(_lastError);
    }
    // The run's counts come from the outcome, since a rerun may already have reset the members.
    co_return SyncReport::from(errors, _store.pendingCount(), outcome.failed, outcome.uploaded,
                               _store.failedCount());
}

int PushSynchronizer::reviveOutdatedFailures()
{
    const int revived = _store.reviveFailed();
    if (revived > 0) {
        // A failure to read the counts reaches the caller here, unlike in the quiet variant.
        emitStatus();
    }
    return revived;
}

void PushSynchronizer::close()
{
    // A push already sent is not cancelled; run() sees the flag when the reply comes and drops it.
    _closed = true;
}
