#include "data/backup/hashed_ids.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <string>

// With a hash of a few bits nearly every id that is not in the table shares a hash with one that
// is: only the look-up of the id itself tells them apart, and a match reads that id's own row.
TEST(HashedIds, tellsIdsApartWhenTheyShareAHash)
{
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
    db.exec("CREATE TABLE events (id TEXT PRIMARY KEY, sent INTEGER)");
    SQLite::Statement insert(db, "INSERT INTO events (id, sent) VALUES (?, ?)");
    for (int n = 0; n < 40; ++n) {
        insert.reset();
        insert.bind(1, "e" + std::to_string(n));
        insert.bind(2, n);
        insert.exec();
    }
    for (const int bits : {64, 3, 0}) {
        SCOPED_TRACE(bits);
        HashedIds ids(db, "events", "sent", bits);
        for (int n = 0; n < 40; ++n) {
            const SQLite::Statement *row = ids.find("e" + std::to_string(n));
            ASSERT_NE(row, nullptr) << n;
            EXPECT_EQ(row->getColumn(0).getInt(), n);
        }
        for (const char *absent : {"e40", "e-1", "E1", "", "e1 "}) {
            EXPECT_FALSE(ids.contains(absent)) << absent;
        }
    }
}

TEST(HashedIds, aMissingTableHoldsNoId)
{
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
    HashedIds ids(db, "stock_movements");
    EXPECT_FALSE(ids.contains("m1"));
    EXPECT_FALSE(ids.contains(""));
}
