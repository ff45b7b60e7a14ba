#pragma once

#include "data/database/app_database.h"
#include "data/database/summary_catch_up.h"
#include "data/events/event_store_sqlite.h"
#include "domain/base/ulid.h"
#include "domain/events/event.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

// A register database in a temporary file with a settable clock, repeatable ids and this
// register's event log, for tests of the stores built over it.
struct TestRegisterDatabase
{
    TestRegisterDatabase()
        : database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , ids(clock, random)
        , events(database, clock)
    {
    }

    // Records an event of this register now, running `project` in the recording's savepoint, and
    // brings the summaries up to date as the open register does once its event loop turns.
    Event record(EventType type, const Json &payload, const EventProjection &project = {})
    {
        Event event = events.append(
            [&](qint64 sequence) { return Event::create(identity, type, payload, sequence, clock, ids); },
            project);
        catchUpSummaries(db());
        return event;
    }

    // An EventRecorder over this database's event log.
    auto recorder()
    {
        return [this](EventType type, Json payload, const EventProjection &project) {
            return record(type, payload, project);
        };
    }

    // One unit of this database's event log, as the open register's log runs one.
    auto unit()
    {
        return [this](const std::function<void()> &work) { events.inOneUnit(work); };
    }

    SQLite::Database &db() { return database.connection(); }

    // A sale another register of the branch left in the sales history.
    void otherRegistersSale(const std::string &id, const std::string &when, const std::string &payload)
    {
        SQLite::Statement insert(db(), "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, "
                                       "payload) VALUES (?, 'sale.recorded', 'other', 'u', ?, ?)");
        insert.bind(1, id);
        insert.bind(2, when);
        insert.bind(3, payload);
        insert.exec();
    }

    // A file whose sales history an older version made anew, keeping only the row `id`: the
    // triggers on the history went with the table, and the summaries they kept are left behind.
    void historyMadeAnewKeeping(const std::string &id)
    {
        SQLite::Statement keep(db(), "CREATE TABLE kept AS SELECT * FROM si_history WHERE id = ?");
        keep.bind(1, id);
        keep.exec();
        db().exec("DROP TABLE si_history");
        db().exec("CREATE TABLE si_history (id TEXT PRIMARY KEY, type TEXT NOT NULL, register_id TEXT "
                  "NOT NULL, user_id TEXT NOT NULL, occurred_at TEXT NOT NULL, payload TEXT NOT NULL)");
        db().exec("INSERT INTO si_history SELECT * FROM kept");
        db().exec("DROP TABLE kept");
    }

    qint64 scalar(const std::string &sql)
    {
        SQLite::Statement query(db(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : 0;
    }

    const Identity identity{QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("register"),
                            QStringLiteral("user"), QStringLiteral("A")};
    QTemporaryDir dir;
    AppDatabase database;
    FakeClock clock;
    FakeRandom random;
    UlidGenerator ids;
    EventStoreSqlite events;
};
