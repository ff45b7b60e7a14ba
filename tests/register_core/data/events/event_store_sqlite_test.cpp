/*
 * Tests the SQLite event store as an outbox: events are numbered and stored unsent, read in pages,
 * then marked sent or failed, revived, corrected and finally purged. Most tests record through
 * append, which builds the event around the number it is given and runs a projection with it, and
 * then compare the store's answers with direct SQL on the same connection. Some write rows by hand
 * to reach states that recording would not produce. The closing tests fix the costs, namely which
 * indexes the frequent queries use and that saving a sale parses no JSON.
 */
#include "data/events/event_store_sqlite.h"

#include "data/database/app_database.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "domain/events/event.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

const Identity storeIdentity{QStringLiteral("org-1"), QStringLiteral("branch-1"),
                             QStringLiteral("register-1"), QStringLiteral("user-1"), QStringLiteral("A1")};

// Store and SQL helpers use the same connection, so a test also sees rows that are not committed
// yet. The directory comes first because the database file is opened inside it.
class EventStoreTest : public ::testing::Test
{
protected:
    EventStoreTest()
        : _database(AppDatabase::open(_dir.filePath(QStringLiteral("caja.db"))))
        , _ids(_clock, _random)
        , _store(_database, _clock)
    {
    }

    SQLite::Database &db() { return _database.connection(); }

    // The event is built inside the callback because its number is not known earlier: append hands
    // it over and stores what the callback returns.
    Event record(EventType type = EventType::productSaved, Json payload = Json::object(),
                 const EventProjection &project = {})
    {
        return _store.append(
            [&](qint64 sequence) {
                return Event::create(storeIdentity, type, payload, sequence, _clock, _ids);
            },
            project);
    }

    // Each payload holds its index, so the second event reads {"n":1}. Events come back in
    // recording order, and so events[i] has sequence i + 1 in a fresh store.
    std::vector<Event> recordMany(int count)
    {
        std::vector<Event> events;
        events.reserve(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index) {
            events.push_back(record(EventType::productSaved, Json{{"n", index}}));
        }
        return events;
    }

    qint64 scalar(const std::string &sql)
    {
        SQLite::Statement query(db(), sql);
        query.executeStep();
        return query.getColumn(0).getInt64();
    }

    // Gives the same "<null>" for a missing row and for a NULL column, so a test fails with
    // readable text instead of an exception.
    std::string text(const std::string &sql)
    {
        SQLite::Statement query(db(), sql);
        return query.executeStep() && !query.getColumn(0).isNull() ? query.getColumn(0).getString()
                                                                   : "<null>";
    }

    // Writes past the store, with text that need not be a valid type, time or payload. The
    // sequence counter is not moved, so a caller that records afterwards has to adjust it.
    void insertRaw(const std::string &id, const std::string &type, qint64 sequence,
                   const std::string &occurredAt, const std::string &payload)
    {
        SQLite::Statement insert(db(),
                                 "INSERT INTO events (id, type, organization_id, branch_id, register_id, "
                                 "user_id, sequence, occurred_at, payload) VALUES (?, ?, 'o', 'b', 'r', 'u', "
                                 "?, ?, ?)");
        insert.bind(1, id);
        insert.bind(2, type);
        insert.bind(3, static_cast<int64_t>(sequence));
        insert.bind(4, occurredAt);
        insert.bind(5, payload);
        insert.exec();
    }

    static QStringList idsOf(const std::vector<Event> &events)
    {
        QStringList ids;
        for (const Event &event : events) {
            ids << event.id();
        }
        return ids;
    }

    QTemporaryDir _dir;
    AppDatabase _database;
    FakeClock _clock;
    FakeRandom _random;
    UlidGenerator _ids;
    EventStoreSqlite _store;
};

// Stands in for SQLite's own JSON functions on a connection, counting its calls and answering
// "not JSON".
void countJsonCall(sqlite3_context *context, int, sqlite3_value **)
{
    // The pointer given at registration comes back here and leads to the test's own counter.
    ++*static_cast<int *>(sqlite3_user_data(context));
    sqlite3_result_null(context);
}

// Registering a function with the same name and argument count replaces the built-in one for this
// connection alone. The counter is kept by address and has to outlive the statements that may call
// it. The function returns void because ASSERT macros require it.
void countJsonCalls(SQLite::Database &db, int &calls)
{
    // An argument count of -1 accepts any number of arguments, as json_extract takes one or more
    // paths.
    const struct
    {
        const char *name;
        int arguments;
    } functions[] = {{"json_valid", 1}, {"json_extract", -1}};
    for (const auto &function : functions) {
        // SQLite accepts just deterministic functions in an indexed expression, and the innocuous
        // flag allows their use from the schema, so the replacements keep working where the
        // built-in ones did.
        ASSERT_EQ(sqlite3_create_function_v2(db.getHandle(), function.name, function.arguments,
                                             SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, &calls,
                                             countJsonCall, nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
}

} // namespace

TEST_F(EventStoreTest, numbersFromOneAndStoresTheEventUnsentAsItWasBuilt)
{
    // Each call takes a number for good, which is why the event recorded below gets 3.
    EXPECT_EQ(_store.nextSequence(), 1);
    EXPECT_EQ(_store.nextSequence(), 2);

    // The last six digits, 120457, must all survive in the stored text, so times are not cut to
    // milliseconds.
    _clock.set(Timestamp::fromMicros(1741370645120457));
    const Event event =
        record(EventType::saleRecorded, Json{{"total", 4000}, {"weight", 1.0}, {"note", "Añejo"}});

    EXPECT_EQ(event.sequence(), 3);
    EXPECT_EQ(text("SELECT type FROM events"), "sale.recorded");
    EXPECT_EQ(text("SELECT occurred_at FROM events"), "2025-03-07T18:04:05.120457Z");
    // Keys keep the order in which they were given, 1.0 does not turn into 1 and the ñ is stored
    // as itself.
    EXPECT_EQ(text("SELECT payload FROM events"), R"({"total":4000,"weight":1.0,"note":"Añejo"})");
    EXPECT_EQ(text("SELECT source FROM events"), "register");
    EXPECT_EQ(scalar("SELECT sent FROM events"), 0);
    const std::vector<Event> pending = _store.pending();
    ASSERT_EQ(pending.size(), 1u);
    // The event read back must equal the one that append returned, so nothing is lost between
    // object and row.
    EXPECT_EQ(pending.front(), event);
}

// append has already stored this event, so enqueueing it repeats the id. The failed insert must
// not raise the pending count either.
TEST_F(EventStoreTest, enqueueRefusesADuplicateId)
{
    const Event event = record();
    EXPECT_THROW(_store.enqueue(event), SQLite::Exception);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events"), 1);
    EXPECT_EQ(_store.pendingCount(), 1);
}

// Of 260 events two are sent and one has failed, which leaves 257 waiting, more than one page of
// 200. The first page starts at events[2], because the two before it are out.
TEST_F(EventStoreTest, pendingIsTheOldestPageOfWhatWaitsAndUnsentAddsTheFailed)
{
    const std::vector<Event> events = recordMany(260);
    // Acknowledged and failed events spread among the oldest ones.
    _store.markSent({events[0].id(), events[5].id()});
    _store.markFailed({{events[1].id(), QStringLiteral("precio inválido")}});

    const std::vector<Event> pending = _store.pending();
    ASSERT_EQ(pending.size(), 200u);
    EXPECT_EQ(pending.front().id(), events[2].id());
    for (std::size_t index = 1; index < pending.size(); ++index) {
        // The page has to be in strictly rising order, so events can be sent as they happened.
        EXPECT_LT(pending[index - 1].sequence(), pending[index].sequence());
    }
    EXPECT_FALSE(idsOf(pending).contains(events[1].id()));
    EXPECT_FALSE(idsOf(pending).contains(events[5].id()));

    const std::vector<Event> unsent = _store.unsent();
    // Failed events count as unsent: 260 less the two acknowledged gives 258, and the failed
    // events[1] is now the oldest.
    ASSERT_EQ(unsent.size(), 258u);
    EXPECT_EQ(unsent.front().id(), events[1].id());

    recordMany(300);
    // There are 558 unsent events by now, so 500 is the limit of this page.
    EXPECT_EQ(_store.unsent().size(), 500u);
}

TEST_F(EventStoreTest, marksAcknowledgedAndRefusedEvents)
{
    const std::vector<Event> events = recordMany(3);
    // A date of its own for the marks, to tell the time of acknowledgement from the time of
    // recording.
    _clock.set(Timestamp::parseIso(QStringLiteral("2025-04-01T10:00:00.000Z")));

    // Empty lists are accepted and change nothing.
    _store.markSent({});
    _store.markFailed({});
    _store.markSent({events[0].id()});
    _store.markFailed({{events[1].id(), QStringLiteral("el producto no existe")}});

    EXPECT_EQ(text("SELECT sent_at FROM events WHERE sequence = 1"), "2025-04-01T10:00:00.000Z");
    // The refusal is stored with the contract in force, which decides later whether it may be
    // tried again.
    EXPECT_EQ(text("SELECT failed_contract FROM events WHERE sequence = 2"), "0.5.1");
    EXPECT_EQ(text("SELECT failed_reason FROM events WHERE sequence = 2"), "el producto no existe");
    // Of three events one is sent and one refused, so a single one still waits.
    EXPECT_EQ(_store.pendingCount(), 1);
    EXPECT_EQ(_store.failedCount(), 1);
}

// A refusal is worth another try just when a different contract made it. The same contract would
// refuse the event again.
TEST_F(EventStoreTest, revivesOnlyRefusalsOfAnotherContract)
{
    const std::vector<Event> events = recordMany(4);
    // A second store on the same database with another contract plays the part of an earlier
    // build.
    EventStoreSqlite olderBuild(_database, _clock, QStringLiteral("0.5.0"));
    olderBuild.markFailed({{events[0].id(), QStringLiteral("x")}});
    _store.markFailed({{events[1].id(), QStringLiteral("y")}});
    // A refusal that names no contract counts as made by another one, so it is revived too.
    db().exec("UPDATE events SET failed = 1, failed_contract = NULL WHERE sequence = 3");

    EXPECT_EQ(_store.reviveFailed(), 2);
    EXPECT_EQ(_store.failedCount(), 1);
    EXPECT_EQ(scalar("SELECT failed FROM events WHERE sequence = 2"), 1);
    // The refusal left belongs to the current contract, so a repeated call finds nothing to
    // revive.
    EXPECT_EQ(_store.reviveFailed(), 0);
}

// A corrected event gets a new chance, so its failure is cleared and it is pending again. An
// acknowledged event has already been delivered, and its payload stays as it was.
TEST_F(EventStoreTest, updatePayloadRewritesOnlyUnsentEventsAndClearsTheirFailure)
{
    const std::vector<Event> events = recordMany(2);
    _store.markFailed({{events[0].id(), QStringLiteral("x")}});
    _store.markSent({events[1].id()});

    _store.updatePayload(events[0].id(), Json{{"fixed", true}});
    // Ignored without an exception, as the unchanged {"n":1} below shows.
    _store.updatePayload(events[1].id(), Json{{"fixed", true}});

    EXPECT_EQ(text("SELECT payload FROM events WHERE sequence = 1"), R"({"fixed":true})");
    EXPECT_EQ(scalar("SELECT failed FROM events WHERE sequence = 1"), 0);
    EXPECT_EQ(text("SELECT payload FROM events WHERE sequence = 2"), R"({"n":1})");
    EXPECT_EQ(_store.pendingCount(), 1);
    EXPECT_EQ(_store.failedCount(), 0);
}

TEST_F(EventStoreTest, purgesOnlyEventsAcknowledgedMoreThanNinetyDaysAgo)
{
    const Timestamp start = _clock.now();
    struct Row
    {
        const char *name;
        int ageDays;
        bool acknowledged;
        bool kept;
    };
    // The rows at 91 and 89 days lie on either side of the limit. The other two are far older but
    // were never acknowledged, so age alone must not remove them.
    const Row rows[] = {{"acknowledged 91 days ago", 91, true, false},
                        {"acknowledged 89 days ago", 89, true, true},
                        {"pending for 200 days", 200, false, true},
                        {"failed for 200 days", 200, false, true}};
    std::vector<QString> ids;
    for (const Row &row : rows) {
        // The clock is set back for each row, and markSent then stamps the acknowledgement with
        // that same old time.
        _clock.set(start.plusDays(-row.ageDays));
        const Event event = record();
        if (row.acknowledged) {
            _store.markSent({event.id()});
        }
        ids.push_back(event.id());
    }
    // The fourth row becomes a failed one here. Until now it differed from the third in name
    // alone.
    _store.markFailed({{ids[3], QStringLiteral("x")}});
    // Ages are measured from the clock's present, so it has to return to the start before the
    // purge.
    _clock.set(start);

    EXPECT_EQ(_store.purgeAcknowledged(), 1);
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        SCOPED_TRACE(rows[index].name);
        SQLite::Statement query(db(), "SELECT COUNT(*) FROM events WHERE id = ?");
        query.bind(1, ids[index].toStdString());
        query.executeStep();
        EXPECT_EQ(query.getColumn(0).getInt() == 1, rows[index].kept);
    }
}

TEST_F(EventStoreTest, aFailingProjectionLeavesNothingNotEvenItsNumber)
{
    db().exec("CREATE TABLE sales (event_id TEXT PRIMARY KEY)");
    // Writes its row first and throws afterwards, so that there is something to undo.
    const auto projectThenFail = [this](const Event &event) {
        SQLite::Statement insert(db(), "INSERT INTO sales (event_id) VALUES (?)");
        insert.bind(1, event.id().toStdString());
        insert.exec();
        throw StateError(QStringLiteral("el turno está cerrado"));
    };
    record();

    EXPECT_THROW(record(EventType::saleRecorded, Json::object(), projectThenFail), StateError);

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events"), 1);
    // Neither the failed sale nor the product recorded before it may leave a row in the history.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM si_history"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales"), 0);
    EXPECT_EQ(_store.pendingCount(), 1);
    // The counter itself goes back to 1, so the number is taken within the same transaction as the
    // event.
    EXPECT_EQ(scalar("SELECT value FROM sequence_counter"), 1);
    EXPECT_EQ(record().sequence(), 2) << "a number nobody saw leaves no hole in the log";
}

// The counts follow every change without being read again; they must still match the table,
// also when a caller's own transaction around a recording is rolled back.
TEST_F(EventStoreTest, outboxCountsAlwaysMatchTheTable)
{
    // Compares the store's counts with a fresh count of the table. The step name is added to the
    // failure message.
    const auto check = [this](const char *step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(_store.pendingCount(), scalar("SELECT COUNT(*) FROM events WHERE sent = 0 AND failed = 0"));
        EXPECT_EQ(_store.failedCount(), scalar("SELECT COUNT(*) FROM events WHERE sent = 0 AND failed = 1"));
    };
    check("empty");
    std::vector<Event> events = recordMany(5);
    check("recorded");
    _store.markSent({events[0].id()});
    check("acknowledged");
    _store.markFailed({{events[1].id(), QStringLiteral("x")}});
    check("refused");

    // The caller's transaction is opened first, so recording has to work inside it and must not
    // try to begin another.
    db().exec("BEGIN");
    record();
    check("inside a caller's transaction");
    db().exec("ROLLBACK");
    // The store was not told of the rollback through any of its methods, yet its counts must
    // return to what the table holds.
    check("caller rolled back");

    db().exec("BEGIN");
    record();
    db().exec("COMMIT");
    check("caller committed");

    db().exec("BEGIN");
    _store.markSent({events[2].id()});
    check("acknowledged inside a caller's transaction");
    // Here the count has to rise again, since the acknowledged event is waiting once more.
    db().exec("ROLLBACK");
    check("acknowledgement rolled back");

    EXPECT_THROW(
        record(EventType::productSaved, Json::object(), [](const Event &) { throw std::runtime_error("x"); }),
        std::runtime_error);
    check("projection failed");
    _store.updatePayload(events[1].id(), Json::object());
    check("payload rewritten");
    // This event brings its own number and skips append, which makes it another way in that the
    // counts must follow.
    _store.enqueue(Event::create(storeIdentity, EventType::productSaved, Json::object(), 99, _clock, _ids));
    check("enqueued directly");
}

TEST_F(EventStoreTest, unreadableRowsAreSetAsideWithAReasonInsteadOfBlockingTheOutbox)
{
    struct Row
    {
        const char *id, *type, *occurredAt, *payload;
    };
    // Each row has a single defect: a type with capitals, a payload that is a list, a payload cut
    // short and a time that is a word. A failure therefore points to one check.
    const Row unreadable[] = {{"bad-type", "Sale.Recorded", "2025-01-01T00:00:00.000Z", "{}"},
                              {"bad-list", "sale.recorded", "2025-01-01T00:00:00.000Z", "[1,2]"},
                              {"bad-json", "sale.recorded", "2025-01-01T00:00:00.000Z", "{\"total\":"},
                              {"bad-time", "sale.recorded", "ayer", "{}"}};
    qint64 sequence = 0;
    for (const Row &row : unreadable) {
        insertRaw(row.id, row.type, ++sequence, row.occurredAt, row.payload);
    }
    // The raw rows used numbers 1 to 4 without the counter. Moving it makes the good events 5 to
    // 7, so they stand behind the unreadable ones.
    db().exec("UPDATE sequence_counter SET value = 4");
    const std::vector<Event> good = recordMany(3);

    // Reading is what sets the bad rows aside, so this call has to come before the failed count is
    // checked.
    const std::vector<Event> pending = _store.pending();

    EXPECT_EQ(idsOf(pending), idsOf(good));
    EXPECT_EQ(_store.failedCount(), 4);
    for (const Row &row : unreadable) {
        SCOPED_TRACE(row.id);
        SQLite::Statement query(db(), "SELECT failed, failed_reason FROM events WHERE id = ?");
        query.bind(1, row.id);
        ASSERT_TRUE(query.executeStep());
        EXPECT_EQ(query.getColumn(0).getInt(), 1);
        EXPECT_FALSE(query.getColumn(1).getString().empty());
    }
    // Failed events normally appear here, but these rows cannot be turned into events and are left
    // out.
    EXPECT_EQ(idsOf(_store.unsent()), idsOf(good));
}

// The hot queries of recording, pushing and start-up must go through an index, never a scan of
// the whole log.
TEST_F(EventStoreTest, hotQueriesUseTheirIndexes)
{
    struct Row
    {
        const char *name, *sql, *index;
    };
    // The SQL is written out in this table, so a change to one of these queries elsewhere has to
    // be repeated here. For an index on an expression the query has to use the same expression as
    // the index, which is why the CASE around json_valid is spelled out.
    const Row rows[] = {
        {"pending", "SELECT * FROM events WHERE sent = 0 AND failed = 0 ORDER BY sequence ASC LIMIT 200",
         "idx_events_pending"},
        {"unsent", "SELECT * FROM events WHERE sent = 0 ORDER BY sequence ASC LIMIT 500",
         "idx_events_pending"},
        {"counts", "SELECT SUM(failed = 0), SUM(failed = 1) FROM events WHERE sent = 0",
         "idx_events_pending"},
        {"revive",
         "UPDATE events SET failed = 0 WHERE sent = 0 AND failed = 1 AND (failed_contract IS NULL OR "
         "failed_contract <> '0.5.1')",
         "idx_events_pending"},
        {"purge", "DELETE FROM events WHERE sent = 1 AND sent_at < '2025-01-01'", "idx_events_purge"},
        {"mark sent", "UPDATE events SET sent = 1, sent_at = 'x' WHERE id = 'e'",
         "sqlite_autoindex_events_1"},
        {"update payload", "UPDATE events SET payload = '{}', failed = 0 WHERE id = 'e' AND sent = 0",
         "sqlite_autoindex_events_1"},
        {"history by type", "SELECT * FROM si_history WHERE type = 'sale.recorded' AND occurred_at >= '2025'",
         "idx_si_history"},
        {"a sale's void in the history, as a sale is learned",
         "SELECT 1 FROM si_history WHERE type = 'sale.voided' AND (CASE WHEN json_valid(payload) THEN "
         "json_extract(payload, '$.saleEventId') END) = 'e' LIMIT 1",
         "idx_si_history_voided_sale"},
    };
    // Enough rows that the planner would rather scan than search if no index fitted.
    recordMany(50);
    // Gives the planner real figures about the tables, so its choices rest on them and not on
    // default guesses.
    db().exec("ANALYZE");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // This describes the plan without running the statement, so the updates and the delete in
        // the table change nothing.
        SQLite::Statement plan(db(), std::string("EXPLAIN QUERY PLAN ") + row.sql);
        std::string details;
        while (plan.executeStep()) {
            details += plan.getColumn("detail").getString() + "\n";
        }
        // Both checks are needed: a plan can name the index in one step and still scan the events
        // in another.
        EXPECT_NE(details.find(row.index), std::string::npos) << details;
        EXPECT_EQ(details.find("SCAN events"), std::string::npos) << details;
    }
}

// The cashier waits for the sale's commit: nothing in it may parse the payload it was handed as
// typed values.
TEST_F(EventStoreTest, aSaleIsRecordedWithoutParsingItsPayload)
{
    // Recorded before the functions are replaced, so just the second sale can add to the count.
    record(EventType::saleRecorded, Json{{"receiptNumber", "A1-1"}, {"total", 100}});
    int jsonCalls = 0;
    countJsonCalls(db(), jsonCalls);

    record(EventType::saleRecorded, Json{{"receiptNumber", "A1-2"}, {"total", 100}});

    EXPECT_EQ(jsonCalls, 0);
}

TEST_F(EventStoreTest, theDatabaseClosesWhileTheStoreStillExists)
{
    // The store is used for writing and for reading first, so closing is tried after real work and
    // not on an idle store.
    record();
    _store.pending();

    _database.close();

    EXPECT_FALSE(_database.isOpen());
    // Opening the same file again shows that the event was written to disk before the close.
    AppDatabase reopened = AppDatabase::open(_dir.filePath(QStringLiteral("caja.db")));
    EXPECT_EQ(reopened.connection().execAndGet("SELECT COUNT(*) FROM events").getInt(), 1);
}
