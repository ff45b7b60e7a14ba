/*
 * Drives a PushSynchronizer through whole runs against a real event log in a temporary SQLite
 * database and a scripted fake client. Recording goes through the log, which makes events pending
 * and triggers a status announcement; a sync then hands pending events to the client in batches
 * and writes the answer back to the store. Tests steer the client by setting an answer or a
 * failure, or by closing its gate, which holds a run halfway so that calls made during it can be
 * observed. Results are read from the synchronizer, the store, raw SQL, the collected statuses and
 * the contact reporter.
 */
#include "data/sync/push_synchronizer.h"

#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/events/event_store_sqlite.h"
#include "data/sync/sync_contact_reporter.h"
#include "data/sync/sync_errors.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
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

// Counts calls instead of keeping a flag, because a run reports one contact for each batch
// answered, and the tests check that number.
class RecordingReporter final : public SyncContactReporter
{
public:
    void reportContact() override { ++contacts; }
    void reportFailure(std::exception_ptr) override { ++failures; }

    int contacts = 0;
    int failures = 0;
};

class PushSynchronizerTest : public ::testing::Test
{
protected:
    PushSynchronizerTest()
        : _database(AppDatabase::open(_dir.filePath(QStringLiteral("caja.db"))))
        , _ids(_clock, _random)
        , _store(_database, _clock)
        , _log(_store, _clock, _ids)
        , _push(_client, _log, _clock)
    {
        // The tests compare the size of _statuses right after a call, so announcements have to
        // arrive synchronously. The slot is connected in the constructor, so it also sees the
        // announcements caused by recording, not only those of a run.
        QObject::connect(&_push, &PushSynchronizer::statusChanged,
                         [this](const SyncStatus &status) { _statuses.push_back(status); });
        _push.setContactReporter(&_reporter);
    }

    SQLite::Database &db() { return _database.connection(); }

    // Records through the log rather than the store, so each successful call also announces a new
    // pending count. Tests that count announcements take their starting size after their setup
    // recordings.
    Event record(EventType type = EventType::productSaved, Json payload = Json::object())
    {
        return _log.record(type, identity, std::move(payload));
    }

    void recordMany(int count)
    {
        for (int index = 0; index < count; ++index) {
            record(EventType::productSaved, Json{{"n", index}});
        }
    }

    // Blocks until the run ends and returns its result. While the client gate is closed a first
    // run cannot end, so tests that close the gate hold the task themselves and wait for it only
    // after opening the gate.
    bool runSync() { return QCoro::waitFor(_push.sync()); }

    // Reads the first column of the first row, so the query must yield at least one row; a COUNT
    // does so even when nothing matches.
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

    // Members are constructed in declaration order, and the later ones take references to the
    // earlier ones: the directory must exist before the database file is opened, the store before
    // the log, and the client and log before the synchronizer.
    QTemporaryDir _dir;
    AppDatabase _database;
    FakeClock _clock;
    FakeRandom _random;
    UlidGenerator _ids;
    EventStoreSqlite _store;
    EventLog _log;
    FakeSyncClient _client;
    PushSynchronizer _push;
    RecordingReporter _reporter;
    std::vector<SyncStatus> _statuses;
};

// Puts every event of the batch under rejected and leaves the accepted and duplicate lists empty,
// so a run gets an answer from the server but no acknowledgement.
PushResult refuseAll(const std::vector<Event> &events, const QString &reason)
{
    PushResult result;
    for (const Event &event : events) {
        result.rejected.push_back({event.id(), reason});
    }
    return result;
}

} // namespace

TEST_F(PushSynchronizerTest, announcesThePendingCountAfterEachRecording)
{
    // The projection runs inside recording and throws only for saleVoided. The third recording
    // therefore fails as a whole: it raises StateError and must not announce a count of 3.
    _log.projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::recorded,
                          [](const Event &event) {
                              if (event.type() == EventType::saleVoided) {
                                  throw StateError(QStringLiteral("historial no disponible"));
                              }
                          });

    record(EventType::saleRecorded, Json{{"total", 100}});
    record(EventType::productSaved);
    EXPECT_THROW(record(EventType::saleVoided), StateError);

    ASSERT_EQ(_statuses.size(), 2u);
    EXPECT_EQ(_statuses[0].pendingCount, 1);
    EXPECT_EQ(_statuses[1].pendingCount, 2);
    EXPECT_EQ(_push.lastStatus(), _statuses[1]);
}

TEST_F(PushSynchronizerTest, pushesEveryPendingEventInBatchesOfTwoHundred)
{
    recordMany(450);
    // Moves the clock away from the recording time, so the later check on lastSuccessfulSync can
    // only pass if the time of the run was stored.
    _clock.advanceSeconds(60);

    EXPECT_TRUE(runSync());

    // 450 events split into two full batches and a remainder: 200 + 200 + 50. Each of the three
    // answers counts as one contact below.
    EXPECT_EQ(batchSizes(_client), (std::vector<int>{200, 200, 50}));
    EXPECT_EQ(_push.uploadedCount(), 450);
    EXPECT_EQ(_store.pendingCount(), 0);
    EXPECT_EQ(_push.lastSuccessfulSync(), _clock.now());
    EXPECT_EQ(_push.lastStatus()->legend(), QStringLiteral("Al día"));
    EXPECT_EQ(_reporter.contacts, 3);
}

TEST_F(PushSynchronizerTest, duplicatesCountAsAcknowledged)
{
    recordMany(3);
    _client.answer = [](const std::vector<Event> &events) {
        // The lists are accepted, duplicates and rejected, in that order. One accepted and two
        // duplicates must give an uploaded count of 3 and three rows marked sent.
        return PushResult{{events[0].id()}, {events[1].id(), events[2].id()}, {}};
    };

    EXPECT_TRUE(runSync());

    EXPECT_EQ(_push.uploadedCount(), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE sent = 1"), 3);
}

TEST_F(PushSynchronizerTest, aBatchTheServerRefusesForNowEndsTheRunAndStaysPending)
{
    // Exactly one full batch. Since the refused events stay pending, a run that carried on would
    // fetch the same 200 again, and the client would see more than one batch.
    recordMany(200);
    _client.answer = [](const std::vector<Event> &events) {
        return refuseAll(events, QStringLiteral("la venta todavía no existe en el servidor"));
    };

    // The run still succeeds: the server answered, even though it took nothing.
    EXPECT_TRUE(runSync());

    EXPECT_EQ(_client.batches.size(), 1u);
    EXPECT_EQ(_store.pendingCount(), 200);
    EXPECT_EQ(_store.failedCount(), 0);
    EXPECT_EQ(_push.failedCount(), 0);
}

TEST_F(PushSynchronizerTest, refusalsFailAtOnceOrAfterTwentyRetries)
{
    struct Row
    {
        const char *reason;
        int runsUntilFailed;
    };
    // The wording of the reason decides how often an event is tried. The first is final on run 1;
    // the other two leave the event pending for 19 runs and fail it on run 20.
    const Row rows[] = {{"precio negativo", 1},
                        {"el servidor está ocupado, se reintentará", 20},
                        {"el cliente todavía no existe en el servidor", 20}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reason);
        const Event event = record();
        _client.answer = [&row](const std::vector<Event> &events) {
            return refuseAll(events, QString::fromUtf8(row.reason));
        };
        // Covers the runs before the deciding one: none when runsUntilFailed is 1, and runs 1 to
        // 19 when it is 20. The sync after the loop is the one that must fail the event.
        for (int run = 1; run < row.runsUntilFailed; ++run) {
            ASSERT_TRUE(runSync());
            ASSERT_EQ(_store.pendingCount(), 1) << "run " << run;
        }
        ASSERT_TRUE(runSync());
        EXPECT_EQ(_store.pendingCount(), 0);
        // This count belongs to the last run, so it is 1 for every row. The status count covers
        // the whole table and grows to 1, 2 and 3, because failed events of earlier rows stay
        // there.
        EXPECT_EQ(_push.failedCount(), 1);
        EXPECT_EQ(_push.lastStatus()->failedCount, scalar("SELECT COUNT(*) FROM events WHERE failed = 1"));
        SQLite::Statement reason(db(), "SELECT failed_reason FROM events WHERE id = ?");
        reason.bind(1, event.id().toStdString());
        reason.executeStep();
        EXPECT_EQ(reason.getColumn(0).getString(), row.reason);
    }
}

TEST_F(PushSynchronizerTest, aSecondSyncDuringARunAsksForExactlyOneRerun)
{
    recordMany(3);
    _client.gate.close();
    QCoro::Task<bool> first = _push.sync();
    // The run has taken its three events and is suspended at the gate, so what is recorded next
    // cannot be part of that batch.
    ASSERT_FALSE(first.isReady());

    record();
    // Each call finishes at once with false, without waiting for the gate; only the first task
    // reports the result of the work.
    for (int call = 0; call < 3; ++call) {
        QCoro::Task<bool> during = _push.sync();
        ASSERT_TRUE(during.isReady());
        EXPECT_FALSE(QCoro::waitFor(during));
    }
    _client.gate.open();

    EXPECT_TRUE(QCoro::waitFor(first));
    // The rerun asked for during the run picked up the event recorded meanwhile.
    EXPECT_EQ(batchSizes(_client), (std::vector<int>{3, 1}));
    EXPECT_EQ(_store.pendingCount(), 0);
    EXPECT_FALSE(_push.isRunning());
}

TEST_F(PushSynchronizerTest, aFailedPushKeepsEverythingPendingAndReportsTheError)
{
    recordMany(2);
    _client.failure = std::make_exception_ptr(std::runtime_error("connection refused"));
    // Taken after recording, which announces too, so the difference of one below is the
    // announcement of the failed run alone.
    const std::size_t statusesBefore = _statuses.size();

    EXPECT_FALSE(runSync());

    EXPECT_EQ(_store.pendingCount(), 2);
    ASSERT_TRUE(_push.lastError());
    EXPECT_EQ(_statuses.size(), statusesBefore + 1);
    EXPECT_EQ(_reporter.failures, 1);
    EXPECT_FALSE(_push.lastSuccessfulSync());
    EXPECT_FALSE(_push.isRunning());

    // With the failure removed, the same two events go through, and a successful run clears the
    // stored error.
    _client.failure = nullptr;
    EXPECT_TRUE(runSync());
    EXPECT_FALSE(_push.lastError());
}

TEST_F(PushSynchronizerTest, withNothingPendingARunSucceedsWithoutTheServer)
{
    EXPECT_EQ(SyncStatus{}.legend(), QStringLiteral("Sin sincronizar aún"));

    // An empty queue still counts as a successful sync: the time is set and the legend changes
    // from never synchronized to up to date, though no batch was sent.
    EXPECT_TRUE(runSync());

    EXPECT_TRUE(_client.batches.empty());
    EXPECT_EQ(_push.lastSuccessfulSync(), _clock.now());
    EXPECT_EQ(_push.lastStatus()->legend(), QStringLiteral("Al día"));
}

TEST_F(PushSynchronizerTest, anUnreadableStoredEventDoesNotBlockTheOthers)
{
    // Inserted with SQL because the log would not produce a payload that is not JSON. The row must
    // end as failed and unsent, while the two good events travel in a batch of 2.
    db().exec("INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, sequence, "
              "occurred_at, payload) VALUES ('broken', 'sale.recorded', 'o', 'b', 'r', 'u', 0, "
              "'2025-01-01T00:00:00.000Z', 'not json')");
    recordMany(2);

    EXPECT_TRUE(runSync());

    EXPECT_EQ(batchSizes(_client), (std::vector<int>{2}));
    EXPECT_EQ(scalar("SELECT sent FROM events WHERE id = 'broken'"), 0);
    EXPECT_EQ(scalar("SELECT failed FROM events WHERE id = 'broken'"), 1);
    EXPECT_EQ(_push.lastStatus()->failedCount, 1);
}

TEST_F(PushSynchronizerTest, aReplyAfterCloseIsNeverWritten)
{
    recordMany(2);
    _client.gate.close();
    QCoro::Task<bool> run = _push.sync();
    const std::size_t statusesBefore = _statuses.size();

    // Closing has to come before the gate opens, so that the reply reaches a synchronizer that is
    // already closed. The run then returns false and leaves both events unsent.
    _push.close();
    _client.gate.open();

    EXPECT_FALSE(QCoro::waitFor(run));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE sent = 1"), 0);
    EXPECT_EQ(_statuses.size(), statusesBefore);
    // After close, recording still works but announces nothing, and a new sync returns false
    // without reaching the client, so the batch count stays at 1.
    record();
    EXPECT_EQ(_statuses.size(), statusesBefore);
    EXPECT_FALSE(runSync());
    EXPECT_EQ(_client.batches.size(), 1u);
}

TEST_F(PushSynchronizerTest, reviveOutdatedFailuresAnnouncesOnlyWhenSomethingRevived)
{
    const Event event = record();
    // A second store on the same database, with a different build name, stamps the failure as
    // coming from another build. That makes it outdated for _store; the second revive finds
    // nothing left and stays silent.
    EventStoreSqlite olderBuild(_database, _clock, QStringLiteral("0.4.9"));
    olderBuild.markFailed({{event.id(), QStringLiteral("contrato viejo")}});
    const std::size_t statusesBefore = _statuses.size();

    EXPECT_EQ(_push.reviveOutdatedFailures(), 1);
    EXPECT_EQ(_statuses.size(), statusesBefore + 1);
    EXPECT_EQ(_statuses.back().pendingCount, 1);
    EXPECT_EQ(_push.reviveOutdatedFailures(), 0);
    EXPECT_EQ(_statuses.size(), statusesBefore + 1);
}

TEST_F(PushSynchronizerTest, syncWithReportTellsTheOutcome)
{
    struct Row
    {
        const char *name;
        std::exception_ptr failure;
        SyncOutcome outcome;
        const char *message;
    };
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
        const SyncReport report = QCoro::waitFor(_push.syncWithReport());
        EXPECT_EQ(report.outcome, row.outcome);
        EXPECT_EQ(report.message(), QString::fromUtf8(row.message));
        // Empties the queue after each row. Otherwise the event kept by the offline row would
        // still be waiting in the next one, and the messages, which expect one operation, would
        // count two.
        _client.failure = nullptr;
        runSync();
    }
}

TEST_F(PushSynchronizerTest, syncWithReportDuringARunSaysItIsAlreadyRunning)
{
    recordMany(2);
    _client.gate.close();
    QCoro::Task<bool> run = _push.sync();

    const SyncReport report = QCoro::waitFor(_push.syncWithReport());

    EXPECT_EQ(report.outcome, SyncOutcome::alreadyRunning);
    // Both events are already with the client but not acknowledged, so they still count as
    // pending.
    EXPECT_EQ(report.pending, 2);
    EXPECT_EQ(report.message(), QStringLiteral("Ya se está sincronizando. Dale unos segundos."));
    // The suspended run works on fixture members, so it is let through and awaited before the test
    // ends.
    _client.gate.open();
    EXPECT_TRUE(QCoro::waitFor(run));
}

TEST_F(PushSynchronizerTest, syncWithReportCountsStuckEventsOfEarlierRuns)
{
    const Event refused = record();
    _client.answer = [](const std::vector<Event> &events) { return refuseAll(events, QStringLiteral("no")); };
    runSync();
    // Without an answer function the client accepts everything, so the next two events upload. The
    // refusal from the earlier run shows up as stuck, not as failed, which counts the current run
    // only.
    _client.answer = nullptr;
    recordMany(2);

    const SyncReport report = QCoro::waitFor(_push.syncWithReport());

    EXPECT_EQ(report.uploaded, 2);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(report.stuck, 1);
    EXPECT_EQ(report.message(),
              QString::fromUtf8("Se subieron 2 operaciones. Hay 1 operación que el servidor no "
                                "aceptó: quedó guardada aquí, avisa a soporte."));
}
