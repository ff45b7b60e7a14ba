/*
 * Follows the renumbering of events recorded after a log came back from a backup. The log first
 * numbers past a wide margin and holds back its pending events; settling with the last number the
 * server reports ends the wait, moves the new events down or up to follow it, and sets the counter
 * for the next one. The table runs that path for server answers below, inside and beyond the
 * margin, for no answer, and for an event that was already sent.
 */
#include "data/events/sequence_margin.h"

#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "domain/base/ulid.h"
#include "domain/events/event.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

const Identity marginIdentity{QStringLiteral("org-1"), QStringLiteral("branch-1"),
                              QStringLiteral("register-1"), QStringLiteral("user-1"), QStringLiteral("A1")};

// A log restored from a backup whose last number was 10, numbering past a margin up to 1010.
struct MarginLog
{
    MarginLog()
        : database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , ids(clock, random)
        , store(database, clock)
    {
        // A fresh database numbers these 1 to 10. They are then marked sent, so they never show
        // among the pending events counted later, and the counter at 1010 makes the next recording
        // draw 1011.
        for (int i = 0; i < 10; ++i) {
            record();
        }
        database.connection().exec("UPDATE events SET sent = 1");
        database.connection().exec("UPDATE sequence_counter SET value = 1010");
        SequenceMargin::begin(database.connection(), 10, 1010);
    }

    Event record()
    {
        return store.append(
            [this](qint64 sequence) {
                return Event::create(marginIdentity, EventType::productSaved, Json::object(), sequence, clock,
                                     ids);
            },
            {});
    }

    std::vector<qint64> sequences()
    {
        // Insertion order, not number order: index 9 stays the last event of the backup and index
        // 10 the first one after it, whatever numbers settling gives them.
        SQLite::Statement rows(database.connection(), "SELECT sequence FROM events ORDER BY rowid");
        std::vector<qint64> found;
        while (rows.executeStep()) {
            found.push_back(rows.getColumn(0).getInt64());
        }
        return found;
    }

    // Declared before the database so that it is destroyed after it; the folder is removed once
    // the file in it is closed.
    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    AppDatabase database;
    UlidGenerator ids;
    EventStoreSqlite store;
};

TEST(SequenceMargin, numbersDrawnPastTheMarginFollowWhatTheServerHoldsOnceItSays)
{
    struct Row
    {
        const char *name;
        std::optional<qint64> serverLast;
        bool oneWentUp;
        qint64 firstAfter; // the number the first event after the restore ends with
        qint64 next;       // the number the next recording draws
    };
    // New numbers start after the larger of the backup's 10 and the server's last: 12 gives 13 and
    // 14 with 15 next, while 7 gives 11 and 12. With no answer the events keep 1011 and 1012. They
    // also keep them when one was already sent, even though the server says 12.
    const Row rows[] = {
        {"the server saw two more than the backup", 12, false, 13, 15},
        {"the server saw no more than the backup", 7, false, 11, 13},
        {"the server holds numbers beyond the margin", 2000, false, 2001, 2003},
        {"the server said nothing of this register", std::nullopt, false, 1011, 1013},
        {"one of them went up already", 12, true, 1011, 1013},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MarginLog log;
        EXPECT_TRUE(SequenceMargin::awaitsServer(log.database.connection()));
        EXPECT_TRUE(log.store.pending().empty()) << "nothing goes up before the server's word";
        log.record();
        log.record();
        if (row.oneWentUp) {
            log.database.connection().exec("UPDATE events SET sent = 1 WHERE sequence = 1012");
        }

        SequenceMargin::settle(log.database.connection(), marginIdentity.registerId, row.serverLast);

        EXPECT_FALSE(SequenceMargin::awaitsServer(log.database.connection()));
        const std::vector<qint64> sequences = log.sequences();
        ASSERT_EQ(sequences.size(), 12U);
        EXPECT_EQ(sequences[9], 10) << "what the backup held keeps its numbers";
        EXPECT_EQ(sequences[10], row.firstAfter);
        EXPECT_EQ(sequences[11], row.firstAfter + 1);
        // This records a third event, so it has to run before the pending count below: three wait,
        // or two when 1012 was already sent.
        EXPECT_EQ(log.record().sequence(), row.next);
        EXPECT_EQ(log.store.pending().size(), row.oneWentUp ? 2U : 3U);
    }
}

} // namespace
