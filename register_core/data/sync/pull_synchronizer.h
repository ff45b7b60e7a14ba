#pragma once

#include "data/sync/pull_failure_store.h"
#include "domain/base/json.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace SQLite {
class Transaction;
}

class AppDatabase;
class Clock;
class CredentialsRepository;
class EventProjections;
class PullClient;
struct PullResult;
class SyncContactReporter;

// How far a pass has come. The server's pages carry no total, so this is what has arrived: the
// events applied so far, and the products among them.
struct PullProgress
{
    int events = 0;
    int products = 0;
    // After the last page of a first pull: how far the catalogue's search indexes, set aside during
    // the pull, are built again, in percent.
    std::optional<int> catalogueIndexes = std::nullopt;

    bool operator==(const PullProgress &) const = default;
};

// Calls `show` with the progress of the pull now and at every change, for as long as `context` lives.
using PullProgressWatch =
    std::function<void(QObject &context, std::function<void(std::optional<PullProgress>)> show)>;

// What start-up runs around the passes; every member may be empty.
struct PullHooks
{
    // Before a full pass; its failure is ignored.
    std::function<QCoro::Task<>()> beforeFull;
    std::function<void()> afterQuick;
    std::function<void()> afterFull;
    // Receives the server's record of this register's progress from each page that carries one, or
    // null once after a pass none of whose pages did; its failure is ignored.
    std::function<void(const Json &)> serverProgress;
};

// Brings the events of the organization's other registers into this one, page by page from the
// stored cursor. Each page is applied and its cursor stored in one transaction: a page is either
// handled whole or not at all, so an interrupted pass never skips nor repeats an event. An event
// that fails to apply for a reason of its own is kept in `pull_failures` and retried by later
// passes, less often after each failure, and not at all while its type is unknown to this
// version; a failure of the database itself ends the pass with the cursor where it was.
class PullSynchronizer final : public QObject
{
    Q_OBJECT

public:
    PullSynchronizer(PullClient &client, AppDatabase &database, CredentialsRepository &credentials,
                     const Clock &clock, PullHooks hooks = {}, QObject *parent = nullptr);
    ~PullSynchronizer() override;

    // The stores' projections each pulled event goes through; they are idempotent, as an event may
    // reach them again after a failed pass. Without a table, pages only move the cursor.
    void setProjections(const EventProjections *projections) { _projections = projections; }
    void setContactReporter(SyncContactReporter *reporter) { _contactReporter = reporter; }

    // Joins the run in progress, asking for one more pass (full when any request was full), or
    // starts one. Fails with the error of a failed pass. Every caller of a run is resumed when
    // it ends, also when the synchronizer was closed or destroyed meanwhile.
    QCoro::Task<> sync(bool quick = false);
    // A late reply after this is dropped, never applied.
    void close() { _closed = true; }

    bool isRunning() const { return _running; }
    // The events of the last pass that are still not applied, as received, each with its error.
    const std::vector<PullFailure> &lastFailures() const { return _failures; }
    // Every pulled event waiting for another try.
    std::vector<PullFailure> waitingFailures() const { return _failureStore.all(); }
    // The pass under way, counted after each page is stored; none while no pass runs.
    const std::optional<PullProgress> &progress() const { return _progress; }

signals:
    void failuresChanged();
    void progressChanged();

private:
    QCoro::Task<> runLoop(bool quick);
    QCoro::Task<> pass(bool quick);
    // Hands the server's record of this register (null: it holds nothing of it) to the hook.
    void tellServerProgress(const Json &registerProgress);
    void retryWaitingFailures();
    // What the page brought that this register now holds; `firstPull`: the page is part of the
    // register's first pull of the whole business.
    PullProgress applyPage(const PullResult &page, bool firstPull);
    void storePage(const PullResult &page, SQLite::Transaction &unit);
    // What the stores put off to the page's end, inside its unit; a failure fails the page.
    void finishPage();
    void setProgress(std::optional<PullProgress> progress);
    // Applies and stores the page in one transaction, with no savepoint per event: while a
    // savepoint is open SQLite keeps a copy of every database page the events change, and walks
    // that copy at the end of each statement. An event that fails before writing anything is kept
    // as a failure where it stands; one that fails after writing leaves nothing returned, and the
    // page is then undone and applied again one event at a time, each in a savepoint.
    std::optional<PullProgress> applyTogether(const std::vector<Json> &events);
    PullProgress applyEachAlone(const std::vector<Json> &events);
    static void countApplied(PullProgress &added, const Json &eventJson);
    qint64 schemaVersion();
    void projectPulled(const Json &eventJson);
    // True when applied; a failure of its own is kept for a later pass; a database failure throws.
    bool applyOne(const Json &eventJson);
    void keepFailure(const Json &eventJson, const std::exception_ptr &error);

    PullClient &_client;
    AppDatabase &_database;
    CredentialsRepository &_credentials;
    PullHooks _hooks;
    PullFailureStore _failureStore;
    const EventProjections *_projections = nullptr;
    SyncContactReporter *_contactReporter = nullptr;
    std::vector<PullFailure> _failures;
    std::optional<PullProgress> _progress;
    // The run in progress (or the last one), awaited by every caller that joined it.
    std::optional<QCoro::Task<>> _run;
    bool _running = false;
    bool _again = false;
    bool _fullRequested = false;
    bool _closed = false;
};

// A failure of the database itself (busy, locked, full, out of memory, input/output): worth
// trying again later, never a reason to give an event up.
bool isTransientDatabaseError(const std::exception_ptr &error);
