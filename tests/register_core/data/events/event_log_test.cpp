/*
 * Shows that recording an event is one step that either happens whole or not at all. The log gives
 * the event a number, stores it, runs the caller's projection and the registered appliers, and
 * announces it once that has worked. A throw from an applier or projection undoes the rows and the
 * number and keeps the event unannounced. The last test covers the clock that stores share with
 * the log, which stands still while a fact is being recorded.
 */
#include "data/events/event_log.h"

#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/ticking_clock.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

const Identity identity{QStringLiteral("org-1"), QStringLiteral("branch-1"), QStringLiteral("register-1"),
                        QStringLiteral("user-1"), QStringLiteral("A1")};

// The members are declared in order of need: the directory before the database file inside it, the
// clock and random source before the id generator, and the store before the log.
class EventLogTest : public ::testing::Test
{
protected:
    EventLogTest()
        : _database(AppDatabase::open(_dir.filePath(QStringLiteral("caja.db"))))
        , _ids(_clock, _random)
        , _store(_database, _clock)
        , _log(_store, _clock, _ids)
    {
        // Collects ids from the signal, which lets a test check both the order of announcements
        // and that a failed recording made none.
        QObject::connect(&_log, &EventLog::recorded,
                         [this](const Event &event) { _announced.push_back(event.id()); });
    }

    SQLite::Database &db() { return _database.connection(); }

    Event record(EventType type = EventType::productSaved, Json payload = Json::object())
    {
        return _log.record(type, identity, std::move(payload));
    }

    qint64 scalar(const std::string &sql)
    {
        SQLite::Statement query(db(), sql);
        query.executeStep();
        return query.getColumn(0).getInt64();
    }

    QTemporaryDir _dir;
    AppDatabase _database;
    FakeClock _clock;
    FakeRandom _random;
    UlidGenerator _ids;
    EventStoreSqlite _store;
    EventLog _log;
    std::vector<QString> _announced;
};

} // namespace

// Both appliers are registered under the same name, and still neither replaces the other.
TEST_F(EventLogTest, recordNumbersStoresAppliesAndAnnouncesEachEvent)
{
    std::vector<QString> applied;
    _log.projections().on(
        allEventTypes(), QStringLiteral("prueba"), ProjectionReach::recorded,
        [&applied](const Event &event) { applied.push_back(QStringLiteral("a:") + event.id()); });
    _log.projections().on(
        allEventTypes(), QStringLiteral("prueba"), ProjectionReach::recorded,
        [&applied](const Event &event) { applied.push_back(QStringLiteral("b:") + event.id()); });

    const Event first = record(EventType::saleRecorded, Json{{"total", 100}});
    const Event second = record(EventType::saleVoided, Json{{"saleId", first.id().toStdString()}});

    // Just the step between the numbers matters here, not the number the log starts from.
    EXPECT_EQ(second.sequence(), first.sequence() + 1);
    EXPECT_EQ(first.organizationId(), identity.organizationId);
    EXPECT_EQ(first.registerId(), identity.registerId);
    EXPECT_EQ(first.occurredAt(), _clock.now());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE sent = 0"), 2);
    // Appliers run in the order they were registered, and all of them finish with one event before
    // the next is recorded.
    EXPECT_EQ(applied,
              (std::vector<QString>{QStringLiteral("a:") + first.id(), QStringLiteral("b:") + first.id(),
                                    QStringLiteral("a:") + second.id(), QStringLiteral("b:") + second.id()}));
    EXPECT_EQ(_announced, (std::vector<QString>{first.id(), second.id()}));
}

// Tries both places where a recording can fail, an applier held by the log and the projection
// passed with the call.
TEST_F(EventLogTest, aFailingLocalApplierRecordsNothing)
{
    db().exec("CREATE TABLE credit (event_id TEXT PRIMARY KEY)");
    // Takes number 1 before anything fails, so the later checks have a known starting point.
    record();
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
    // The applier stays registered for the whole test, and this flag decides whether it throws.
    bool failApplier = false;
    _log.projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::recorded,
                          [&failApplier](const Event &) {
                              if (failApplier) {
                                  throw StateError(QStringLiteral("historial no disponible"));
                              }
                          });
    const std::size_t announcedBefore = _announced.size();

    failApplier = true;
    // The caller's projection does not throw here. If it has run, its credit row must go when the
    // applier fails.
    EXPECT_THROW(_log.record(EventType::saleRecorded, identity, Json::object(), writeCredit), StateError);
    failApplier = false;
    EXPECT_THROW(_log.record(EventType::saleRecorded, identity, Json::object(),
                             [&](const Event &event) {
                                 // The row is written before the throw, so an empty credit table
                                 // proves a rollback and not just a projection that stopped early.
                                 writeCredit(event);
                                 throw TypeError(QStringLiteral("customerId"),
                                                 QStringLiteral("falta el cliente"));
                             }),
                 TypeError);

    // The one event left is the product saved at the start.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM credit"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM si_history"), 0);
    EXPECT_EQ(_announced.size(), announcedBefore);

    const Event next = _log.record(EventType::saleRecorded, identity, Json::object(), writeCredit);
    EXPECT_EQ(next.sequence(), 2) << "the failed recordings' numbers went back with them";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM credit"), 1);
}

// The list of appliers is closed while it is being walked. The nested registration throws, and
// like any other applier failure it takes the event with it.
TEST_F(EventLogTest, addingAnApplierWhileTheListIsWalkedFailsThatRecording)
{
    _log.projections().on(allEventTypes(), QStringLiteral("prueba"), ProjectionReach::recorded,
                          [this](const Event &) {
                              _log.projections().on(allEventTypes(), QStringLiteral("prueba"),
                                                    ProjectionReach::recorded, [](const Event &) {});
                          });

    EXPECT_THROW(record(), StateError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events"), 0);
}

// The recorder has its identity bound in, so callers pass just a type, a payload and a projection.
// The identity differs from the fixture's in every field, so one taken from the wrong place would
// show.
TEST_F(EventLogTest, recorderCarriesTheRegistersIdentity)
{
    const Identity other{QStringLiteral("o2"), QStringLiteral("b2"), QStringLiteral("r2"),
                         QStringLiteral("u2"), QStringLiteral("B")};
    const EventRecorder recordAsOther = _log.recorderFor(other);

    const Event event = recordAsOther(EventType::cashierSaved, Json{{"name", "Ana"}}, {});

    EXPECT_EQ(event.branchId(), QStringLiteral("b2"));
    EXPECT_EQ(event.userId(), QStringLiteral("u2"));
    EXPECT_EQ(event.payload(), (Json{{"name", "Ana"}}));
}

// The stores that write a fact's rows read the log's clock: one time for the whole fact, the one
// its event keeps, and a moving clock again once the fact is recorded or has failed.
TEST_F(EventLogTest, theStoresClockReadsOneTimePerRecordedFactAndMovesAgainAfterIt)
{
    // This clock moves between readings, so equal times inside a fact can come from nothing but
    // the log holding one time still.
    TickingClock ticking(_clock, 1'000);
    EventLog log(_store, ticking, _ids);
    const Clock &stores = log.factClock();

    std::vector<Timestamp> readInside;
    std::optional<Event> together;
    // The time is read before, during and after the inner recording. All three must match the
    // event, so the outer call fixes the time and the inner one joins it.
    log.recordTogether([&] {
        readInside.push_back(stores.now());
        together = log.record(EventType::productSaved, identity, Json::object(),
                              [&](const Event &) { readInside.push_back(stores.now()); });
        readInside.push_back(stores.now());
    });
    EXPECT_EQ(readInside, std::vector<Timestamp>(3, together->occurredAt()));

    EXPECT_THROW(log.recordTogether([&] {
        // Reads the clock before failing, so that a time is already in use when the exception
        // leaves.
        stores.now();
        throw StateError(QStringLiteral("disco lleno"));
    }),
                 StateError);
    EXPECT_THROW(log.record(EventType::productSaved, identity, Json::object(),
                            [](const Event &) { throw StateError(QStringLiteral("disco lleno")); }),
                 StateError);
    // Two readings in a row must differ again. If a failed fact left the clock held, later facts
    // would all carry its time.
    const Timestamp between = stores.now();
    EXPECT_LT(between, stores.now()) << "after a failed fact the clock moves again";

    Timestamp inProjection;
    // A recording outside recordTogether holds the time for its own projection as well.
    const Event alone = log.record(EventType::productSaved, identity, Json::object(),
                                   [&](const Event &) { inProjection = stores.now(); });
    EXPECT_EQ(inProjection, alone.occurredAt());
    EXPECT_LT(between, alone.occurredAt());
}
