#include "data/database/statement_cache.h"

#include "data/database/scoped_savepoint.h"
#include "support/sql_scalar.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class KeptStatements : public ::testing::Test
{
protected:
    KeptStatements() { db.exec("CREATE TABLE t (x INTEGER)"); }

    bool inTransaction() { return sqlite3_get_autocommit(db.getHandle()) == 0; }

    SQLite::Database db{":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE};
    StatementCache statements{db};
};

} // namespace

// Statements are found again by the address of their text: a buffer that holds another statement
// by the next call must not be answered with the first one.
TEST_F(KeptStatements, aTextAtAnAddressUsedBeforeGetsItsOwnStatement)
{
    char sql[] = "SELECT 1";
    {
        SQLite::Statement &first = statements.prepared(sql);
        ResetOnExit reset(first);
        ASSERT_TRUE(first.executeStep());
        EXPECT_EQ(first.getColumn(0).getInt(), 1);
    }
    std::strcpy(sql, "SELECT 2");
    SQLite::Statement &second = statements.prepared(sql);
    ResetOnExit reset(second);
    ASSERT_TRUE(second.executeStep());
    EXPECT_EQ(second.getColumn(0).getInt(), 2);
}

// The same constant again is handed out ready: reset and with none of its last values bound.
TEST_F(KeptStatements, aKeptStatementComesBackResetAndUnbound)
{
    static const char *const insert = "INSERT INTO t (x) VALUES (?)";
    SQLite::Statement &first = statements.prepared(insert);
    first.bind(1, 7);
    first.exec();
    SQLite::Statement &again = statements.prepared(insert);
    EXPECT_EQ(&again, &first);
    again.exec();
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t WHERE x IS NULL"), 1);
}

// Kept savepoint statements behave as freshly written ones: released work stays, work given up
// goes, the outer unit survives an inner one given up, and no transaction is left open.
TEST_F(KeptStatements, savepointsKeepReleasedWorkAndUndoTheRest)
{
    {
        ScopedSavepoint outer(statements, "kept_outer");
        db.exec("INSERT INTO t (x) VALUES (1)");
        {
            ScopedSavepoint inner(statements, "kept_inner");
            db.exec("INSERT INTO t (x) VALUES (2)");
        }
        {
            // The same name nested in itself, as a recording inside a recording takes it.
            ScopedSavepoint again(statements, "kept_outer");
            db.exec("INSERT INTO t (x) VALUES (3)");
            again.release();
        }
        outer.release();
    }
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), 2);
    EXPECT_EQ(scalar(db, "SELECT sum(x) FROM t"), 4);
    {
        ScopedSavepoint given(statements, "kept_outer");
        db.exec("INSERT INTO t (x) VALUES (4)");
        given.rollback();
    }
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), 2);
}
