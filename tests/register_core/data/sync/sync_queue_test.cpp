/*
 * Drives the sync queue over a real SQLite file with a fake client, clock and random source.
 * Recording stores an event, runs the local appliers and the caller's projection, then announces a
 * status; a sync run pushes pending events in batches and writes the server's verdicts back to the
 * store. The tests check both the queue's own counters and the rows in the database. Closing the
 * fake client's gate holds a run inside its push, which lets a test record, sync again or close
 * the queue in the middle; the gate must be opened before that run is awaited.
 */
#include "data/sync/sync_queue.h"

#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/sync/sync_contact_reporter.h"
#include "data/sync/sync_errors.h"
#include "domain/errors.h"
#include "domain/ulid.h"
#include "fake_sync_client.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

const Identity identity{QStringLiteral("org-1"), QStringLiteral("branch-1"), QStringLiteral("register-1"),
                        QStringLiteral("user-1"), QStringLiteral("A1")};

// Only counts the calls, which is enough to tell how many times a run reported contact or failure.
class RecordingReporter final : public SyncContactReporter
{
public:
    void reportContact() override { ++contacts; }
    void reportFailure(std::exception_ptr) override { ++failures; }

    int contacts = 0;
    int failures = 0;
};

class SyncQueueTest : public ::testing::Test
{
protected:
    SyncQueueTest()
        : _database(AppDatabase::open(_dir.filePath(QStringLiteral("caja.db"))))
        , _ids(_clock, _random)
        , _store(_database, _clock)
        , _queue(_client, _store, _clock, _ids)
    {
        QObject::connect(&_queue, &SyncQueue::statusChanged,
                         [this](const SyncStatus &status) { _statuses.push_back(status); });
        _queue.setContactReporter(&_reporter);
    }

    SQLite::Database &db() { return _database.connection(); }

    Event record(EventType type = EventType::productSaved, Json payload = Json::object())
    {
        return _queue.record(type, identity, std::move(payload));
    }

    void recordMany(int count)
    {
        for (int index = 0; index < count; ++index) {
            record(EventType::productSaved, Json{{"n", index}});
        }
    }

    // Blocks in a nested event loop until the run ends, so it must not be called while the
    // client's gate is closed and a push would wait for it.
    bool runSync() { return QCoro::waitFor(_queue.sync()); }

    // Reads the first column of the first row, so the query has to return at least one row, as a
    // COUNT does.
    qint64 scalar(const std::string &sql)
    {
        SQLite::Statement query(db(), sql);
        query.executeStep();
        return query.getColumn(0).getInt64();
    }

    static std::vector<int> batchSizes(const FakeSyncClient &client)
    {
        std::vector<int> sizes;
        for (const QStringList &batch : client.batches) {
            sizes.push_back(static_cast<int>(batch.size()));
        }
        return sizes;
    }

    // Members are built in this order and destroyed in reverse. The database needs the directory,
    // the store needs the database and clock, and the queue needs the client, store, clock and
    // ids, so each one comes after what it uses.
    QTemporaryDir _dir;
    AppDatabase _database;
    FakeClock _clock;
    FakeRandom _random;
    UlidGenerator _ids;
    EventStoreSqlite _store;
    FakeSyncClient _client;
    SyncQueue _queue;
    RecordingReporter _reporter;
    std::vector<SyncStatus> _statuses;
};

// Rejects the whole batch with one reason. Whether the queue then retries or gives up depends on
// that text.
PushResult refuseAll(const std::vector<Event> &events, const QString &reason)
{
    PushResult result;
    for (const Event &event : events) {
        result.rejected.push_back({event.id(), reason});
    }
    return result;
}

} // namespace

TEST_F(SyncQueueTest, recordNumbersStoresAppliesAndAnnouncesEachEvent)
{
    std::vector<QString> applied;
    _queue.addLocalApplier(
        [&applied](const Event &event) { applied.push_back(QStringLiteral("a:") + event.id()); });
    _queue.addLocalApplier(
        [&applied](const Event &event) { applied.push_back(QStringLiteral("b:") + event.id()); });

    const Event first = record(EventType::saleRecorded, Json{{"total", 100}});
    const Event second = record(EventType::saleVoided, Json{{"saleId", first.id().toStdString()}});

    EXPECT_EQ(second.sequence(), first.sequence() + 1);
    EXPECT_EQ(first.organizationId(), identity.organizationId);
    EXPECT_EQ(first.registerId(), identity.registerId);
    EXPECT_EQ(first.occurredAt(), _clock.now());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE sent = 0"), 2);
    // Appliers run in the order they were added, and both finish with the first event before the
    // second one is handled.
    EXPECT_EQ(applied,
              (std::vector<QString>{QStringLiteral("a:") + first.id(), QStringLiteral("b:") + first.id(),
                                    QStringLiteral("a:") + second.id(), QStringLiteral("b:") + second.id()}));
    ASSERT_EQ(_statuses.size(), 2u);
    EXPECT_EQ(_statuses[0].pendingCount, 1);
    EXPECT_EQ(_statuses[1].pendingCount, 2);
    EXPECT_EQ(_queue.lastStatus(), _statuses[1]);
}

TEST_F(SyncQueueTest, aFailingLocalApplierRecordsNothing)
{
    db().exec("CREATE TABLE credit (event_id TEXT PRIMARY KEY)");
    record();
    // Writes through the same connection as the queue, so its row can be undone together with the
    // event.
    const EventProjection writeCredit = [this](const Event &event) {
        SQLite::Statement insert(db(), "INSERT INTO credit (event_id) VALUES (?)");
        insert.bind(1, event.id().toStdString());
        insert.exec();
    };
    struct Row
    {
        const char *name;
        std::function<void()> arrange;
    };
    bool failApplier = false;
    _queue.addLocalApplier([&failApplier](const Event &) {
        if (failApplier) {
            throw StateError(QStringLiteral("historial no disponible"));
        }
    });
    const std::size_t statusesBefore = _statuses.size();

    failApplier = true;
    // Two failure points are tried: here a local applier throws, and in the next call the
    // projection throws after it has already inserted its credit row.
    EXPECT_THROW(_queue.record(EventType::saleRecorded, identity, Json::object(), writeCredit), StateError);
    failApplier = false;
    EXPECT_THROW(_queue.record(EventType::saleRecorded, identity, Json::object(),
                               [&](const Event &event) {
                                   writeCredit(event);
                                   throw TypeError(QStringLiteral("customerId"),
                                                   QStringLiteral("falta el cliente"));
                               }),
                 TypeError);

    // The one event left is the one recorded before the failures. The credit count of 0 shows that
    // even a row already inserted by the projection was rolled back.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM credit"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM si_history"), 0);
    EXPECT_EQ(_statuses.size(), statusesBefore);

    const Event next = _queue.record(EventType::saleRecorded, identity, Json::object(), writeCredit);
    // Rolled back recordings still use up their numbers: the first event took 1, the two failures
    // took 2 and 3, and this one gets 4. Sequences grow but may have gaps.
    EXPECT_EQ(next.sequence(), 4);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM credit"), 1);
}

TEST_F(SyncQueueTest, addingAnApplierWhileTheListIsWalkedFailsThatRecording)
{
    // Changing the list while it is being walked could invalidate the iteration, so the queue
    // throws, and the recording in progress is undone with it.
    _queue.addLocalApplier([this](const Event &) { _queue.addLocalApplier([](const Event &) {}); });

    EXPECT_THROW(record(), StateError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events"), 0);
}

TEST_F(SyncQueueTest, recorderCarriesTheRegistersIdentity)
{
    const Identity other{QStringLiteral("o2"), QStringLiteral("b2"), QStringLiteral("r2"),
                         QStringLiteral("u2"), QStringLiteral("B")};
    // The recorder keeps the identity it was made for, so callers pass only type, payload and an
    // optional projection, left empty here.
    const EventRecorder recordAsOther = _queue.recorderFor(other);

    const Event event = recordAsOther(EventType::cashierSaved, Json{{"name", "Ana"}}, {});

    EXPECT_EQ(event.branchId(), QStringLiteral("b2"));
    EXPECT_EQ(event.userId(), QStringLiteral("u2"));
    EXPECT_EQ(event.payload(), (Json{{"name", "Ana"}}));
}

TEST_F(SyncQueueTest, pushesEveryPendingEventInBatchesOfTwoHundred)
{
    recordMany(450);
    // Moves the clock past the recording time, so that the last successful sync can only match the
    // time of the run.
    _clock.advanceSeconds(60);

    EXPECT_TRUE(runSync());

    EXPECT_EQ(batchSizes(_client), (std::vector<int>{200, 200, 50}));
    EXPECT_EQ(_queue.uploadedCount(), 450);
    EXPECT_EQ(_store.pendingCount(), 0);
    EXPECT_EQ(_queue.lastSuccessfulSync(), _clock.now());
    EXPECT_EQ(_queue.lastStatus()->legend(), QStringLiteral("Al día"));
    // Contact is reported once for each answered batch, not once for the run: 450 events go as
    // 200, 200 and 50.
    EXPECT_EQ(_reporter.contacts, 3);
}

TEST_F(SyncQueueTest, duplicatesCountAsAcknowledged)
{
    recordMany(3);
    _client.answer = [](const std::vector<Event> &events) {
        // One accepted and two duplicates add up to three uploads. A duplicate is already on the
        // server, so leaving it pending would send it again on every run.
        return PushResult{{events[0].id()}, {events[1].id(), events[2].id()}, {}};
    };

    EXPECT_TRUE(runSync());

    EXPECT_EQ(_queue.uploadedCount(), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE sent = 1"), 3);
}

TEST_F(SyncQueueTest, aBatchTheServerRefusesForNowEndsTheRunAndStaysPending)
{
    // Exactly one full batch. All of it stays pending after the refusal, so a run that continued
    // while events were pending would send the same 200 again and again; it must stop after one
    // push.
    recordMany(200);
    _client.answer = [](const std::vector<Event> &events) {
        return refuseAll(events, QStringLiteral("la venta todavía no existe en el servidor"));
    };

    EXPECT_TRUE(runSync());

    EXPECT_EQ(_client.batches.size(), 1u);
    EXPECT_EQ(_store.pendingCount(), 200);
    EXPECT_EQ(_store.failedCount(), 0);
    EXPECT_EQ(_queue.failedCount(), 0);
}

TEST_F(SyncQueueTest, refusalsFailAtOnceOrAfterTwentyRetries)
{
    struct Row
    {
        const char *reason;
        int runsUntilFailed;
    };
    // The reason's text decides: a negative price is final at the first refusal, while a busy
    // server or a customer that doesn't exist there yet may still resolve itself.
    const Row rows[] = {{"precio negativo", 1},
                        {"el servidor está ocupado, se reintentará", 20},
                        {"el cliente todavía no existe en el servidor", 20}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reason);
        const Event event = record();
        _client.answer = [&row](const std::vector<Event> &events) {
            return refuseAll(events, QString::fromUtf8(row.reason));
        };
        // Covers the runs before the last one. For a limit of 20 that is 19 runs that leave the
        // event pending, and the run after the loop fails it; for a limit of 1 the loop body is
        // skipped.
        for (int run = 1; run < row.runsUntilFailed; ++run) {
            ASSERT_TRUE(runSync());
            ASSERT_EQ(_store.pendingCount(), 1) << "run " << run;
        }
        ASSERT_TRUE(runSync());
        EXPECT_EQ(_store.pendingCount(), 0);
        // Stays at 1 for each row, while the status total on the next line matches all failed rows
        // in the table, 1, 2 and then 3: the queue's own count covers just the latest run.
        EXPECT_EQ(_queue.failedCount(), 1);
        EXPECT_EQ(_queue.lastStatus()->failedCount, scalar("SELECT COUNT(*) FROM events WHERE failed = 1"));
        SQLite::Statement reason(db(), "SELECT failed_reason FROM events WHERE id = ?");
        reason.bind(1, event.id().toStdString());
        reason.executeStep();
        EXPECT_EQ(reason.getColumn(0).getString(), row.reason);
    }
}

TEST_F(SyncQueueTest, aSecondSyncDuringARunAsksForExactlyOneRerun)
{
    recordMany(3);
    _client.gate.close();
    // The task starts at once and runs up to the closed gate, so the batch of three is already
    // fixed when the next event is recorded.
    QCoro::Task<bool> first = _queue.sync();
    ASSERT_FALSE(first.isReady());

    record();
    for (int call = 0; call < 3; ++call) {
        QCoro::Task<bool> during = _queue.sync();
        // These calls don't wait for the run in progress. They return false immediately and leave
        // behind a request to run again.
        ASSERT_TRUE(during.isReady());
        EXPECT_FALSE(QCoro::waitFor(during));
    }
    _client.gate.open();

    EXPECT_TRUE(QCoro::waitFor(first));
    // The rerun asked for during the run picked up the event recorded meanwhile.
    EXPECT_EQ(batchSizes(_client), (std::vector<int>{3, 1}));
    EXPECT_EQ(_store.pendingCount(), 0);
    EXPECT_FALSE(_queue.isRunning());
}

TEST_F(SyncQueueTest, aFailedPushKeepsEverythingPendingAndReportsTheError)
{
    recordMany(2);
    _client.failure = std::make_exception_ptr(std::runtime_error("connection refused"));
    const std::size_t statusesBefore = _statuses.size();

    EXPECT_FALSE(runSync());

    EXPECT_EQ(_store.pendingCount(), 2);
    ASSERT_TRUE(_queue.lastError());
    // A failed run announces a status too, so that listeners learn of the error.
    EXPECT_EQ(_statuses.size(), statusesBefore + 1);
    EXPECT_EQ(_reporter.failures, 1);
    EXPECT_FALSE(_queue.lastSuccessfulSync());
    EXPECT_FALSE(_queue.isRunning());

    _client.failure = nullptr;
    // The next successful run clears the stored error and uploads what the failed one left
    // pending.
    EXPECT_TRUE(runSync());
    EXPECT_FALSE(_queue.lastError());
}

TEST_F(SyncQueueTest, withNothingPendingARunSucceedsWithoutTheServer)
{
    EXPECT_EQ(SyncStatus{}.legend(), QStringLiteral("Sin sincronizar aún"));

    EXPECT_TRUE(runSync());

    EXPECT_TRUE(_client.batches.empty());
    // An empty run still counts as a successful sync and sets its time, although the server was
    // not contacted.
    EXPECT_EQ(_queue.lastSuccessfulSync(), _clock.now());
    EXPECT_EQ(_queue.lastStatus()->legend(), QStringLiteral("Al día"));
}

TEST_F(SyncQueueTest, anUnreadableStoredEventDoesNotBlockTheOthers)
{
    // Inserted with raw SQL because recording through the queue would write valid JSON. The row is
    // marked failed instead of being sent, and the other two events go up in the same run.
    db().exec("INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, sequence, "
              "occurred_at, payload) VALUES ('broken', 'sale.recorded', 'o', 'b', 'r', 'u', 0, "
              "'2025-01-01T00:00:00.000Z', 'not json')");
    recordMany(2);

    EXPECT_TRUE(runSync());

    EXPECT_EQ(batchSizes(_client), (std::vector<int>{2}));
    EXPECT_EQ(scalar("SELECT sent FROM events WHERE id = 'broken'"), 0);
    EXPECT_EQ(scalar("SELECT failed FROM events WHERE id = 'broken'"), 1);
    EXPECT_EQ(_queue.lastStatus()->failedCount, 1);
}

TEST_F(SyncQueueTest, aReplyAfterCloseIsNeverWritten)
{
    recordMany(2);
    _client.gate.close();
    QCoro::Task<bool> run = _queue.sync();
    const std::size_t statusesBefore = _statuses.size();

    // Closed while the push is suspended, so the reply arrives at a queue that no longer accepts
    // it: the run returns false and no event is marked as sent.
    _queue.close();
    _client.gate.open();

    EXPECT_FALSE(QCoro::waitFor(run));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE sent = 1"), 0);
    EXPECT_EQ(_statuses.size(), statusesBefore);
    record();
    EXPECT_EQ(_statuses.size(), statusesBefore);
    EXPECT_FALSE(runSync());
    // The one batch is the push made before closing; the sync after it never reached the client.
    EXPECT_EQ(_client.batches.size(), 1u);
}

TEST_F(SyncQueueTest, reviveOutdatedFailuresAnnouncesOnlyWhenSomethingRevived)
{
    const Event event = record();
    // A second store over the same database, with an older version, marks the failure as if an
    // earlier build had done it. The queue revives it because it was not recorded under the
    // current version; the second call finds nothing left and stays silent.
    EventStoreSqlite olderBuild(_database, _clock, QStringLiteral("0.4.9"));
    olderBuild.markFailed({{event.id(), QStringLiteral("contrato viejo")}});
    const std::size_t statusesBefore = _statuses.size();

    EXPECT_EQ(_queue.reviveOutdatedFailures(), 1);
    EXPECT_EQ(_statuses.size(), statusesBefore + 1);
    EXPECT_EQ(_statuses.back().pendingCount, 1);
    EXPECT_EQ(_queue.reviveOutdatedFailures(), 0);
    EXPECT_EQ(_statuses.size(), statusesBefore + 1);
}

TEST_F(SyncQueueTest, syncWithReportTellsTheOutcome)
{
    struct Row
    {
        const char *name;
        std::exception_ptr failure;
        SyncOutcome outcome;
        const char *message;
    };
    // A general exception from the push is told as being offline, while a server error status gets
    // its own outcome and text. Both messages say that the sales are kept on the register.
    const Row rows[] = {
        {"uploaded", nullptr, SyncOutcome::uploaded, "Listo: 1 operación subió. Ya no queda nada pendiente."},
        {"offline", std::make_exception_ptr(std::runtime_error("timeout")), SyncOutcome::offline,
         "Sin internet. Lo que vendiste está guardado aquí y sube solo en cuanto haya señal (1 operación en "
         "espera). "
         "Revisa el wifi o los datos del equipo."},
        {"server fault", std::make_exception_ptr(SyncServerError(500, QStringLiteral("boom"))),
         SyncOutcome::serverFault,
         "Lumaro contestó con un error. Lo que vendiste está guardado aquí; vuelve a intentar en unos "
         "minutos."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        record();
        _client.failure = row.failure;
        const SyncReport report = QCoro::waitFor(_queue.syncWithReport());
        EXPECT_EQ(report.outcome, row.outcome);
        EXPECT_EQ(report.message(), QString::fromUtf8(row.message));
        _client.failure = nullptr;
        // Uploads what a failing row left pending. Otherwise the next row would start with two
        // events and its message, which speaks of one operation, would not match.
        runSync();
    }
}

TEST_F(SyncQueueTest, syncWithReportDuringARunSaysItIsAlreadyRunning)
{
    recordMany(2);
    _client.gate.close();
    QCoro::Task<bool> run = _queue.sync();

    const SyncReport report = QCoro::waitFor(_queue.syncWithReport());

    EXPECT_EQ(report.outcome, SyncOutcome::alreadyRunning);
    // The batch held at the gate has no answer yet, so its two events still count as pending.
    EXPECT_EQ(report.pending, 2);
    EXPECT_EQ(report.message(), QStringLiteral("Ya se está sincronizando. Dale unos segundos."));
    // Opened so that the first run can finish before the fixture is torn down.
    _client.gate.open();
    EXPECT_TRUE(QCoro::waitFor(run));
}

TEST_F(SyncQueueTest, syncWithReportCountsStuckEventsOfEarlierRuns)
{
    const Event refused = record();
    // This reason is not one of those that are retried, so the event fails in a single run and is
    // left stuck for the report below.
    _client.answer = [](const std::vector<Event> &events) { return refuseAll(events, QStringLiteral("no")); };
    runSync();
    _client.answer = nullptr;
    recordMany(2);

    const SyncReport report = QCoro::waitFor(_queue.syncWithReport());

    EXPECT_EQ(report.uploaded, 2);
    // Failures of this run and events stuck from earlier ones are counted apart: nothing was
    // refused now, yet the earlier event must still appear in the message.
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(report.stuck, 1);
    EXPECT_EQ(report.message(),
              QString::fromUtf8("Se subieron 2 operaciones. Hay 1 operación que el servidor no "
                                "aceptó: quedó guardada aquí, avisa a soporte."));
}
