#include "data/database/wal_checkpoints.h"

#include "data/database/app_database.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

// The database file itself grows only when the log is copied back into it.
qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

// Writes about `pages` pages of the log in one commit (or in the caller's transaction).
void writePages(SQLite::Database &db, int pages)
{
    SQLite::Statement insert(db, "INSERT INTO filler (bytes) VALUES (randomblob(?))");
    insert.bind(1, pages * 4096);
    insert.exec();
}

class SmallLog : public ::testing::Test
{
protected:
    SmallLog()
        : _db(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
    {
        _db.exec("PRAGMA journal_mode = WAL");
        _db.exec("PRAGMA synchronous = FULL");
        _db.exec("CREATE TABLE filler (bytes BLOB)");
        _db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }

    QString path() const { return _dir.filePath(QStringLiteral("caja.db")); }

    QTemporaryDir _dir;
    SQLite::Database _db;
};

} // namespace

TEST_F(SmallLog, aCommitPastTheThresholdLeavesTheCopyOwedUntilTheWorkAfterIt)
{
    WalCheckpoints checkpoints(_db, 20, 200);
    const qint64 before = fileSize(path());

    writePages(_db, 12);
    EXPECT_FALSE(checkpoints.isDue());
    writePages(_db, 12);
    EXPECT_TRUE(checkpoints.isDue());
    EXPECT_EQ(fileSize(path()), before) << "the commit copied the log itself";

    // Inside a transaction the copy waits for it to end.
    _db.exec("BEGIN");
    checkpoints.checkpointIfDue();
    _db.exec("COMMIT");
    EXPECT_EQ(fileSize(path()), before);
    EXPECT_TRUE(checkpoints.isDue());

    checkpoints.checkpointIfDue();
    EXPECT_FALSE(checkpoints.isDue());
    EXPECT_GT(fileSize(path()), before + 20 * 4096);
    EXPECT_EQ(_db.execAndGet("SELECT count(*) FROM filler").getInt(), 2);
}

TEST_F(SmallLog, aLogNobodyCopiesBackIsCopiedByTheCommitThatMakesItTooLong)
{
    WalCheckpoints checkpoints(_db, 20, 60);
    const qint64 before = fileSize(path());

    writePages(_db, 30);
    EXPECT_EQ(fileSize(path()), before);
    writePages(_db, 40);
    EXPECT_GT(fileSize(path()), before + 60 * 4096);
    EXPECT_FALSE(checkpoints.isDue());
}

// The register's own file, at its own threshold: a commit that fills the log past it (a sale's,
// say) returns without copying the log, and the work after it does the copy.
TEST(WalCheckpointsOfTheRegister, theCommitThatFillsTheLogDoesNotCopyItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("caja.db"));
    AppDatabase database = AppDatabase::open(path);
    SQLite::Database &db = database.connection();
    db.exec("CREATE TABLE filler (bytes BLOB)");
    database.checkpointIfDue();
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const qint64 before = fileSize(path);

    writePages(db, 17000);
    EXPECT_EQ(fileSize(path), before);

    database.checkpointIfDue();
    EXPECT_GT(fileSize(path), before + qint64{16000} * 4096);
}
