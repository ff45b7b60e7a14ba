#include "data/database/frame_coalescing_vfs.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

namespace {

// The log-writing connection, set up like the register's own.
std::unique_ptr<SQLite::Database> openCoalesced(const std::string &path)
{
    auto db = std::make_unique<SQLite::Database>(path.c_str(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                 0, frameCoalescingVfsName());
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = NORMAL");
    db->exec("CREATE TABLE IF NOT EXISTS rows (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    return db;
}

qint64 scalar(SQLite::Database &db, const std::string &sql)
{
    SQLite::Statement query(db, sql);
    query.executeStep();
    return query.getColumn(0).getInt64();
}

// Rows large enough that a few of them fill a page.
void insertRows(SQLite::Database &db, int first, int count)
{
    SQLite::Statement insert(db, "INSERT INTO rows (id, body) VALUES (?, ?)");
    for (int id = first; id < first + count; ++id) {
        insert.bind(1, id);
        insert.bind(2, std::string(900, static_cast<char>('a' + id % 26)));
        insert.exec();
        insert.reset();
    }
}

// What a backup or a second connection reads, through the default VFS.
struct FileContents
{
    qint64 rows = 0;
    qint64 checksum = 0;
    std::string integrity;
};

FileContents readWithDefaultVfs(const std::string &path)
{
    SQLite::Database reader(path, SQLite::OPEN_READONLY);
    FileContents contents;
    contents.rows = scalar(reader, "SELECT COUNT(*) FROM rows");
    contents.checksum =
        scalar(reader, "SELECT COALESCE(SUM(id * length(body) + unicode(body)), 0) FROM rows");
    SQLite::Statement check(reader, "PRAGMA integrity_check");
    check.executeStep();
    contents.integrity = check.getColumn(0).getString();
    return contents;
}

qint64 checksumOf(int first, int count)
{
    qint64 sum = 0;
    for (int id = first; id < first + count; ++id) {
        sum += id * 900 + ('a' + id % 26);
    }
    return sum;
}

class FrameCoalescingVfs : public ::testing::Test
{
protected:
    std::string path() const { return _dir.filePath(QStringLiteral("caja.db")).toStdString(); }

    QTemporaryDir _dir;
};

} // namespace

TEST_F(FrameCoalescingVfs, anotherConnectionReadsEachCommitAsSoonAsItReturns)
{
    auto writer = openCoalesced(path());
    SQLite::Database reader(path(), SQLite::OPEN_READONLY);

    for (int commit = 1; commit <= 3; ++commit) {
        insertRows(*writer, commit, 1);
        EXPECT_EQ(scalar(reader, "SELECT COUNT(*) FROM rows"), commit);
    }
}

// Commits far larger than one write, transactions that spill pages to the log before their commit
// and rewrite them there, and rolled-back ones: the file read without the gathering holds exactly
// what was committed.
TEST_F(FrameCoalescingVfs, whatIsCommittedReachesTheFileWhole)
{
    struct Row
    {
        const char *name;
        int cachePages;
        int rows;
        bool commit;
    };
    const Row rows[] = {
        {"one row", 2000, 1, true},
        {"a commit of many writes", 2000, 400, true},
        {"a commit spilling its cache", 8, 400, true},
        {"a rollback after spilling", 8, 400, false},
    };
    int nextId = 1;
    int committed = 0;
    qint64 expectedChecksum = 0;
    auto writer = openCoalesced(path());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        writer->exec("PRAGMA cache_size = " + std::to_string(row.cachePages));
        SQLite::Transaction transaction(*writer);
        insertRows(*writer, nextId, row.rows);
        // Rewrites pages already in the log within the same transaction.
        writer->exec("UPDATE rows SET body = body WHERE id % 3 = 0");
        if (row.commit) {
            transaction.commit();
            expectedChecksum += checksumOf(nextId, row.rows);
            committed += row.rows;
            nextId += row.rows;
        }
    }
    // Rows after the rollback land where the rolled-back frames were.
    insertRows(*writer, nextId, 3);
    committed += 3;
    expectedChecksum += checksumOf(nextId, 3);

    const FileContents live = readWithDefaultVfs(path());
    EXPECT_EQ(live.rows, committed);
    EXPECT_EQ(live.checksum, expectedChecksum);
    EXPECT_EQ(live.integrity, "ok");

    writer.reset();
    const FileContents reopened = readWithDefaultVfs(path());
    EXPECT_EQ(reopened.rows, committed);
    EXPECT_EQ(reopened.checksum, expectedChecksum);
    EXPECT_EQ(reopened.integrity, "ok");
}

// A full disk while the commit is written: the commit fails with SQLite's error instead of
// reporting success for frames that never reached the file; what was committed before stays, and
// the failed commit does not come back when the file is recovered after a crash.
TEST_F(FrameCoalescingVfs, aCommitWhoseLogCannotBeWrittenFailsForGood)
{
    auto writer = openCoalesced(path());
    insertRows(*writer, 1, 2);
    // An open reader keeps the log in place when the writer closes, as a crash would.
    SQLite::Database keeper(path(), SQLite::OPEN_READONLY);
    EXPECT_EQ(scalar(keeper, "SELECT COUNT(*) FROM rows"), 2);
    const auto logSize = static_cast<rlim_t>(std::filesystem::file_size(path() + "-wal"));

    // The file size limit plays the full disk: writes past it fail instead of raising a signal.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = logSize + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool failed = false;
    try {
        insertRows(*writer, 3, 10);
    } catch (const SQLite::Exception &) {
        failed = true;
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(failed);
    EXPECT_EQ(scalar(*writer, "SELECT COUNT(*) FROM rows"), 2);
    writer.reset();
    // What a recovery finds on disk: the files as they are, without the shared memory.
    const std::string crashed = _dir.filePath(QStringLiteral("recuperada.db")).toStdString();
    std::filesystem::copy_file(path(), crashed);
    std::filesystem::copy_file(path() + "-wal", crashed + "-wal");
    const FileContents recovered = readWithDefaultVfs(crashed);
    EXPECT_EQ(recovered.rows, 2);
    EXPECT_EQ(recovered.checksum, checksumOf(1, 2));
    EXPECT_EQ(recovered.integrity, "ok");

    writer = openCoalesced(path());
    insertRows(*writer, 3, 1);
    writer.reset();
    const FileContents reopened = readWithDefaultVfs(path());
    EXPECT_EQ(reopened.rows, 3);
    EXPECT_EQ(reopened.checksum, checksumOf(1, 3));
    EXPECT_EQ(reopened.integrity, "ok");
}
