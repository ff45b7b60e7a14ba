/*
 * Checks how threads share one SQLite connection through ConnectionTurn. The first test takes a
 * connection through its states on a single thread and asks isFree() at each; the second lets a
 * worker ask for a turn while the main thread is inside a transaction.
 */
#include "data/database/connection_turn.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(ConnectionTurn, theConnectionIsFreeOnlyWithNoTransactionOpenAndNoStatementHalfRead)
{
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2)");
    EXPECT_TRUE(ConnectionTurn::isFree(db)) << "nothing run yet";

    SQLite::Statement rows(db, "SELECT x FROM t ORDER BY x");
    ASSERT_TRUE(rows.executeStep());
    EXPECT_FALSE(ConnectionTurn::isFree(db)) << "left on its first row";
    ASSERT_TRUE(rows.executeStep());
    // The third step finds no row and ends the read, which frees the connection even before
    // reset().
    ASSERT_FALSE(rows.executeStep());
    EXPECT_TRUE(ConnectionTurn::isFree(db)) << "read to its end";
    rows.reset();
    ASSERT_TRUE(rows.executeStep());
    rows.reset();
    EXPECT_TRUE(ConnectionTurn::isFree(db)) << "reset on a row";

    db.exec("BEGIN");
    EXPECT_FALSE(ConnectionTurn::isFree(db)) << "a transaction open";
    db.exec("COMMIT");
    EXPECT_TRUE(ConnectionTurn::isFree(db));
}

// The worker's turn starts once the transaction this thread has open is committed: it never reads
// half of it.
TEST(ConnectionTurn, aTurnWaitsForTheTransactionUnderWay)
{
    QTemporaryDir dir;
    SQLite::Database db(dir.filePath(QStringLiteral("turno.db")).toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE t (x INTEGER)");
    constexpr int rows = 2000;
    db.exec("BEGIN");
    // Written before the worker starts, so a turn granted too early would count between 1 and 1999
    // rows.
    db.exec("INSERT INTO t VALUES (0)");
    int seen = -1;
    std::atomic<bool> asking = false;
    std::thread worker([&] {
        asking = true;
        const ConnectionTurn turn(db);
        SQLite::Statement count(db, "SELECT COUNT(*) FROM t");
        seen = count.executeStep() ? count.getColumn(0).getInt() : -1;
    });
    // Holds back the remaining inserts until the worker is about to ask for its turn, so the two
    // overlap.
    while (!asking) {
        std::this_thread::yield();
    }
    SQLite::Statement insert(db, "INSERT INTO t VALUES (?)");
    for (int x = 1; x < rows; ++x) {
        insert.bind(1, x);
        insert.exec();
        insert.reset();
    }
    db.exec("COMMIT");
    // After join() the worker's write to seen is visible here. Row 0 plus rows 1 to 1999 make
    // 2000.
    worker.join();
    EXPECT_EQ(seen, rows);
}
