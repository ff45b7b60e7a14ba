/*
 * Checks that recorded events survive an abrupt process kill. The parent test creates the database
 * and a projection table, then starts its own executable with only the disabled child test
 * selected, passing the database path in an environment variable. The child records without end
 * and prints each event on standard output; once the parent has read enough of them it kills the
 * child, reopens the database and compares it with what was printed.
 */
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/events/event_store_sqlite.h"
#include "domain/base/ulid.h"
#include "support/child_test_environment.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/sql_scalar.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

const char *const burstDatabase = "LUMARO_RECORD_BURST_DB";
// A minimum, not an exact count: the child keeps recording until the kill takes effect, so more
// events may have been returned by then.
constexpr int eventsBeforeKill = 300;

const Identity crashIdentity{QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("register"),
                             QStringLiteral("user"), QStringLiteral("A1")};

// Reads "event <id> <sequence>" lines; anything else the child prints is ignored.
void collectReturned(QByteArray &buffer, QHash<QString, qint64> &returned)
{
    qsizetype end = 0;
    // Consumes complete lines only and leaves an unfinished tail in the buffer for the next read.
    // From "event A 1\nevent B" it takes A and keeps "event B", so a line cut by the kill is not
    // mistaken for a returned event.
    while ((end = buffer.indexOf('\n')) >= 0) {
        const QList<QByteArray> fields = buffer.left(end).trimmed().split(' ');
        buffer.remove(0, end + 1);
        if (fields.size() == 3 && fields[0] == "event") {
            returned.insert(QString::fromLatin1(fields[1]), fields[2].toLongLong());
        }
    }
}

} // namespace

// The child half of the test below, run in a process of its own: it records sales with a
// projection until it is killed, telling each event as soon as `record` has returned it.
TEST(RecordBurst, DISABLED_childRecordsUntilKilled)
{
    const QString path = qEnvironmentVariable(burstDatabase);
    // Without the path there is nothing to record into, so running the disabled tests by hand
    // stops here instead of looping forever.
    ASSERT_FALSE(path.isEmpty());
    AppDatabase database = AppDatabase::open(path);
    FakeClock clock;
    FakeRandom random(static_cast<std::uint64_t>(QCoreApplication::applicationPid()));
    UlidGenerator ids(clock, random);
    EventStoreSqlite store(database, clock);
    EventLog log(store, clock, ids);
    // Prepared on the connection the store also uses, so the projection row can be part of the
    // same transaction as its event. The burst_sales table must already exist at this point.
    SQLite::Statement project(database.connection(), "INSERT INTO burst_sales (event_id, n) VALUES (?, ?)");
    for (qint64 n = 0;; ++n) {
        const Event event =
            log.record(EventType::saleRecorded, crashIdentity, Json{{"n", n}}, [&](const Event &sale) {
                project.bind(1, sale.id().toStdString());
                project.bind(2, static_cast<int64_t>(n));
                project.exec();
                // The statement is reused for every sale, and SQLite refuses new bindings on one
                // that has been stepped and not reset.
                project.reset();
            });
        std::printf("event %s %lld\n", event.id().toLatin1().constData(),
                    static_cast<long long>(event.sequence()));
        // Standard output to a pipe is normally buffered in blocks, and a kill discards what is
        // still in the buffer. Flushing each line tells the parent about the event right after
        // record returned it.
        std::fflush(stdout);
        clock.advanceMicros(1500);
    }
}

TEST(RecordBurst, everyReturnedEventSurvivesAKillExactlyOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("caja.db"));
    {
        AppDatabase database = AppDatabase::open(path);
        database.connection().exec(
            "CREATE TABLE burst_sales (event_id TEXT PRIMARY KEY, n INTEGER NOT NULL)");
    }

    QProcess child;
    QProcessEnvironment environment = childTestEnvironment();
    environment.insert(QString::fromLatin1(burstDatabase), path);
    child.setProcessEnvironment(environment);
    // Keeps error output apart from the event lines, so it can be shown if the child stops
    // responding.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // The filter alone is not enough: GoogleTest skips tests with the DISABLED_ prefix unless the
    // second flag is given.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RecordBurst.DISABLED_childRecordsUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());

    QHash<QString, qint64> returned;
    QByteArray buffer;
    while (returned.size() < eventsBeforeKill) {
        ASSERT_TRUE(child.waitForReadyRead(60000)) << child.readAllStandardError().toStdString();
        buffer += child.readAllStandardOutput();
        collectReturned(buffer, returned);
    }
    child.kill();
    ASSERT_TRUE(child.waitForFinished(60000));
    // Confirms that the child died from the kill and did not end by itself, for instance through a
    // failed assertion.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    // Lines already in the pipe at the kill also name returned events, so they join the check.
    buffer += child.readAllStandardOutput();
    collectReturned(buffer, returned);

    AppDatabase database = AppDatabase::open(path);
    SQLite::Database &db = database.connection();
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    // An aggregate without GROUP BY yields one row even for an unknown id, so a lost event shows
    // as a count of 0 and not as a missing row.
    SQLite::Statement find(db, "SELECT COUNT(*), MIN(sequence) FROM events WHERE id = ?");
    for (auto event = returned.cbegin(); event != returned.cend(); ++event) {
        find.bind(1, event.key().toStdString());
        find.executeStep();
        ASSERT_EQ(find.getColumn(0).getInt(), 1) << event.key().toStdString();
        EXPECT_EQ(find.getColumn(1).getInt64(), event.value());
        find.reset();
    }
    EXPECT_EQ(
        scalar(db,
               "SELECT COUNT(*) FROM (SELECT sequence FROM events GROUP BY sequence HAVING COUNT(*) > 1)"),
        0);
    // Each stored event has its projection and nothing else has one: the kill never split them.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM events WHERE id NOT IN (SELECT event_id FROM burst_sales)"),
              0);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM burst_sales WHERE event_id NOT IN (SELECT id FROM events)"),
              0);
    // The counter may be ahead of the highest stored sequence but not behind it; with a counter at
    // 299 and a stored 300, a later recording could reuse a number.
    EXPECT_GE(scalar(db, "SELECT value FROM sequence_counter"),
              scalar(db, "SELECT MAX(sequence) FROM events"));
}
