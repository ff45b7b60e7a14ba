/*
 * Checks that receipt numbers are never handed out twice, across restarts, rollbacks and failed
 * writes. Each test opens a counter for a prefix on a real database file, draws numbers, and
 * compares them with the sequence found in a copy of the files on disk. The counter works from
 * both its stored row and what it remembers having drawn, and several tests drive the two apart on
 * purpose.
 */
#include "data/identity/receipt_counter_sqlite.h"

#include "data/database/app_database.h"
#include "domain/base/errors.h"

#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

class ReceiptCounterTest : public ::testing::Test
{
protected:
    QString path() const { return _dir.filePath(QStringLiteral("caja.db")); }

    // Read from a copy of the files as they are on disk, as the next start after a crash would:
    // only what is committed and written shows there.
    qint64 storedSequence(const char *prefix)
    {
        QTemporaryDir copies;
        const QString copy = copies.filePath(QStringLiteral("caja.db"));
        // Committed changes may still sit only in the -wal file, so it is copied along with the
        // database. The copy is opened for writing because SQLite may have to rebuild its state
        // from that log.
        for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
            if (QFile::exists(path() + suffix)) {
                QFile::copy(path() + suffix, copy + suffix);
            }
        }
        SQLite::Database reader(copy.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement query(reader, "SELECT sequence FROM receipt_counter WHERE prefix = ?");
        query.bind(1, prefix);
        // -1 means the prefix has no row, as distinct from a stored 0, which means no number has
        // been drawn yet.
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    QTemporaryDir _dir;
};

} // namespace

TEST_F(ReceiptCounterTest, aNewPrefixStartsAtOneAndEachNumberIsCommittedBeforeItIsHandedOut)
{
    AppDatabase database = AppDatabase::open(path());
    ReceiptCounterSqlite counter = ReceiptCounterSqlite::open(database.connection(), QStringLiteral("A1"));
    // Opening a counter already stores the row for a new prefix, at 0, so the first number is 1.
    EXPECT_EQ(storedSequence("A1"), 0);

    EXPECT_EQ(counter.next(), QStringLiteral("A1-000001"));
    EXPECT_EQ(storedSequence("A1"), 1);
    EXPECT_EQ(counter.next(), QStringLiteral("A1-000002"));
    EXPECT_EQ(storedSequence("A1"), 2);
    // FULL: the commit that stores the number waited for the disk.
    EXPECT_EQ(database.connection().execAndGet("PRAGMA synchronous").getInt(), 2);
}

TEST_F(ReceiptCounterTest, continuesAfterARestartAndKeepsPrefixesApart)
{
    {
        AppDatabase database = AppDatabase::open(path());
        ReceiptCounterSqlite counter =
            ReceiptCounterSqlite::open(database.connection(), QStringLiteral("A1"));
        counter.next();
        counter.next();
    }
    AppDatabase database = AppDatabase::open(path());
    ReceiptCounterSqlite counter = ReceiptCounterSqlite::open(database.connection(), QStringLiteral("A1"));
    ReceiptCounterSqlite other = ReceiptCounterSqlite::open(database.connection(), QStringLiteral("B7"));

    EXPECT_EQ(counter.next(), QStringLiteral("A1-000003"));
    EXPECT_EQ(other.next(), QStringLiteral("B7-000001"));
}

TEST_F(ReceiptCounterTest, raisingNeverLowers)
{
    AppDatabase database = AppDatabase::open(path());
    ReceiptCounterSqlite counter = ReceiptCounterSqlite::open(database.connection(), QStringLiteral("A1"));
    for (int index = 0; index < 12; ++index) {
        counter.next();
    }

    // Twelve numbers were drawn, so 40 raises the sequence and is stored at once. The later 5 is
    // below it and changes nothing; the next number is 41.
    counter.ensureAtLeast(40);
    EXPECT_EQ(storedSequence("A1"), 40);
    counter.ensureAtLeast(5);
    EXPECT_EQ(counter.next(), QStringLiteral("A1-000041"));
    EXPECT_EQ(storedSequence("A1"), 41);
}

TEST_F(ReceiptCounterTest, followsTheStoredRowWhenItIsAhead)
{
    AppDatabase database = AppDatabase::open(path());
    ReceiptCounterSqlite counter = ReceiptCounterSqlite::open(database.connection(), QStringLiteral("A1"));
    counter.next();
    // Changes the row behind the counter's back: it remembers 1, the row says 90, and the higher
    // of the two must be continued.
    database.connection().exec("UPDATE receipt_counter SET sequence = 90 WHERE prefix = 'A1'");

    EXPECT_EQ(counter.next(), QStringLiteral("A1-000091"));
}

TEST_F(ReceiptCounterTest, aNumberDrawnInsideAUnitOfWorkCommitsWithItAndARollbackNeverRepeatsIt)
{
    AppDatabase database = AppDatabase::open(path());
    ReceiptCounterSqlite counter = ReceiptCounterSqlite::open(database.connection(), QStringLiteral("A1"));
    counter.next();

    // Inside an open transaction next does not commit by itself, so the copy on disk still shows 1
    // until the caller's COMMIT.
    database.connection().exec("BEGIN");
    EXPECT_EQ(counter.next(), QStringLiteral("A1-000002"));
    EXPECT_EQ(storedSequence("A1"), 1);
    database.connection().exec("COMMIT");
    EXPECT_EQ(storedSequence("A1"), 2);

    database.connection().exec("BEGIN");
    EXPECT_EQ(counter.next(), QStringLiteral("A1-000003"));
    // The row falls back to 2, but number 3 has already been handed out. The counter remembers it
    // and goes on with 4, leaving a gap rather than a repeat.
    database.connection().exec("ROLLBACK");
    EXPECT_EQ(storedSequence("A1"), 2);

    EXPECT_EQ(counter.next(), QStringLiteral("A1-000004"));
    EXPECT_EQ(storedSequence("A1"), 4);
}

TEST_F(ReceiptCounterTest, aFailedWriteNeverLetsANumberRepeat)
{
    AppDatabase database = AppDatabase::open(path());
    ReceiptCounterSqlite counter = ReceiptCounterSqlite::open(database.connection(), QStringLiteral("A1"));
    counter.next();
    // The trigger makes the update of the row fail, standing in for a write the disk refuses.
    // Number 2 is lost with the exception, and the next successful draw gives 3.
    database.connection().exec("CREATE TRIGGER refuse BEFORE UPDATE ON receipt_counter "
                               "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");

    EXPECT_THROW(counter.next(), SQLite::Exception);
    database.connection().exec("DROP TRIGGER refuse");

    EXPECT_EQ(counter.next(), QStringLiteral("A1-000003"));
}

TEST_F(ReceiptCounterTest, numbersPastSixDigitsKeepAllTheirDigits)
{
    AppDatabase database = AppDatabase::open(path());
    ReceiptCounterSqlite counter = ReceiptCounterSqlite::open(database.connection(), QStringLiteral("A1"));
    // Six digits are a minimum width, not a limit: after 999999 the number grows to seven digits
    // instead of being cut or starting over.
    counter.ensureAtLeast(999998);

    EXPECT_EQ(counter.next(), QStringLiteral("A1-999999"));
    EXPECT_EQ(counter.next(), QStringLiteral("A1-1000000"));
}
