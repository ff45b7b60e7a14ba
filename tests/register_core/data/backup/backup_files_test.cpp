/*
 * Checks the helpers that backups share: file names and paths, the folio shown for a backup, the
 * integrity check, and the temporary copies of the plain database. The last two tests work on real
 * files in a temporary folder, because damage to an index, permissions and the sweep of leftovers
 * show only on disk.
 */
#include "data/backup/backup_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(BackupFiles, namesAndPathsFollowTheirFixedForms)
{
    EXPECT_EQ(BackupFiles::stamp(QDateTime(QDate(2025, 3, 5), QTime(8, 15, 2))),
              QStringLiteral("20250305-081502"));
    const QString separator = QDir::separator();
    EXPECT_EQ(BackupFiles::join(QStringLiteral("C:") + separator + QStringLiteral("datos"),
                                QStringLiteral("a.lbk")),
              QStringLiteral("C:") + separator + QStringLiteral("datos") + separator
                  + QStringLiteral("a.lbk"));
    EXPECT_EQ(BackupFiles::join(QStringLiteral("datos") + separator, QStringLiteral("a.lbk")),
              QStringLiteral("datos") + separator + QStringLiteral("a.lbk"));
    // The same name and time are given twice, and the two paths must still differ, so the part
    // after the time has to tell them apart.
    const QString first =
        BackupFiles::tempIn(QStringLiteral("r"), QStringLiteral("respaldo"), 1700000000000000);
    const QString second =
        BackupFiles::tempIn(QStringLiteral("r"), QStringLiteral("respaldo"), 1700000000000000);
    EXPECT_TRUE(
        first.startsWith(QStringLiteral("r") + separator + QStringLiteral(".respaldo-1700000000000000-")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".tmp")));
    EXPECT_NE(first, second);
}

TEST(BackupFiles, lastFolioNamesTheNextReceiptOfTheFirstCounter)
{
    struct Row
    {
        ReceiptCounters counters;
        const char *expected;
    };
    // The folio is the counter plus one, padded to six digits: 124 gives 000125. A longer number
    // is not cut, so 1234567 gives 1234568. With no counter at all the text is "primero".
    const Row rows[] = {{{{QStringLiteral("A"), 124}, {QStringLiteral("B"), 9}}, "A-000125"},
                        {{{QStringLiteral("X"), 1234567}}, "X-1234568"},
                        {{}, "primero"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(BackupFiles::lastFolio(row.counters), QString::fromLatin1(row.expected));
    }
}

TEST(BackupFiles, integrityCheckQuotesOnlyTheFirstProblem)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("rota.db")).toStdString();
    {
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(
            "CREATE TABLE t (a TEXT); CREATE INDEX t_a ON t (a); INSERT INTO t VALUES ('x'), ('y'), ('z')");
        BackupFiles::requireIntegrity(db);
        EXPECT_TRUE(BackupFiles::hasTable(db, "t"));
        EXPECT_FALSE(BackupFiles::hasTable(db, "t_a"));
        // The table changes behind its index's back: the check then finds several missing entries.
        db.exec("PRAGMA writable_schema = ON");
        // The index was built in ascending order and is now declared descending. Closing the
        // database at the end of this block matters: the connection opened next reads the new
        // definition, while the stored entries keep their old order.
        db.exec("UPDATE sqlite_master SET sql = 'CREATE INDEX t_a ON t (a DESC)' WHERE name = 't_a'");
    }
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    try {
        BackupFiles::requireIntegrity(db);
        FAIL() << "the damaged index passed";
    } catch (const BackupException &error) {
        EXPECT_EQ(error.failure(), BackupFailure::damaged);
        EXPECT_TRUE(error.userMessage().startsWith(BackupMessages::integrityPrefix));
        EXPECT_FALSE(error.userMessage().contains(QLatin1Char('\n')));
        // The prefix "BackupException(damaged): " is 26 characters long.
        EXPECT_EQ(error.text().left(26), QStringLiteral("BackupException(damaged): "));
    }
}

// A temporary copy is the plain database: owner-only from its creation, whatever the umask lets
// through, and never made over a file that is there.
TEST(BackupFiles, aTemporaryCopyIsOwnerOnlyFromItsCreationAndTheSweepSparesWhatIsInUse)
{
    QTemporaryDir dir;
    // With a umask of 0 the system takes no rights away, so the permissions seen below are those
    // the creation itself asked for. The umask belongs to the whole process and is put back at
    // once.
    const mode_t before = ::umask(0);
    const BackupFiles::Temporaries temporaries(dir.path());
    const QString working = temporaries.claim(QStringLiteral("respaldo"), 1765900000000000);
    ::umask(before);
    EXPECT_EQ(QFileInfo(working).permissions()
                  & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                     | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_THROW(BackupFiles::createOwnerOnly(working), UserError);

    // A leftover of an earlier run goes at the next claim; the copy at work stays.
    const QString leftover = dir.filePath(QStringLiteral(".exportar-1-2.tmp-wal"));
    // Opening creates the empty file, and the temporary QFile closes it at the end of the
    // statement. The name has another purpose and ends in -wal, so the sweep must also match the
    // side files SQLite keeps next to a copy.
    QFile(leftover).open(QIODevice::WriteOnly);
    const QString next = temporaries.claim(QStringLiteral("restaurar"), 1765900000000001);
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(working));
    temporaries.release(working);
    temporaries.release(next);
    // The names start with a dot, so without QDir::Hidden the list would be empty even if release
    // had left the files there.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
