/*
 * Exercises the backup service from creation to abandonment, over a temporary register database
 * and a clock the tests move themselves. BackupFolder ties these together, and most tests drive it
 * through blocking calls that wait for each task. Tests that must act while a backup is under way
 * start it with finishInto instead and run the event loop until its flag is set. BusyWorkers takes
 * up a pool's workers, either to show that a backup does not need them or to hold one at a known
 * step. Results are judged by the files left in the folder and by opening the sealed database
 * again.
 */
#include "data/backup/backup_service.h"

#include "data/backup/backup_cipher.h"
#include "data/backup/backup_files.h"
#include "data/backup/file_workers.h"
#include "domain/base/user_error.h"
#include "support/backup_copy_watch.h"
#include "support/busy_workers.h"
#include "support/local_zone.h"
#include "support/sql_scalar.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>

namespace {

// Shared by BackupFolder's service and openedBackup, so what the one seals the other can open.
const QByteArray serviceDeviceKey(32, '\x33');

// A backup service with a database, clock and folder of its own. The members are built in the
// order they are declared, and that order matters: the folder's path comes from data, and the
// service takes data's database and clock, so it must be built last and destroyed first.
struct BackupFolder
{
    BackupFolder()
        : folder(data.dir.filePath(QStringLiteral("respaldos")))
        , service(data.db(), folder, serviceDeviceKey, data.clock)
    {
    }

    // Blocks until the backup is made. Without a password only the device key is given to the
    // service.
    BackupInfo create(BackupReason reason, const QString &password = {})
    {
        return waitForTask(service.create(reason, password));
    }

    // Makes a backup an hour after the last one.
    BackupInfo createLater(BackupReason reason)
    {
        // The hour gives each backup a different time, so names do not collide and "newest" has
        // one answer.
        data.clock.advanceSeconds(3600);
        return create(reason);
    }

    QStringList names() const
    {
        // Hidden files are included so that a leftover temporary file shows up in the comparison.
        // The result is sorted by name, so expected lists must be sorted too.
        QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        // ajustes.json may sit in the same folder but is no backup; removing it does nothing when
        // it is absent.
        found.removeAll(QStringLiteral("ajustes.json"));
        return found;
    }

    LocalZone zone{"America/Mexico_City"};
    TestRegisterDatabase data;
    QString folder;
    BackupService service;
};

QString nameOf(const BackupInfo &info)
{
    return QFileInfo(info.file).fileName();
}

// Fills the database with tens of megabytes of bytes that do not compress: its copy takes many steps.
void fillTensOfMegabytes(SQLite::Database &db)
{
    db.exec("CREATE TABLE filler (bytes BLOB)");
    // 2500 rows of 16384 random bytes come to 40,960,000 bytes, about 41 MB.
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
            "INSERT INTO filler SELECT randomblob(16384) FROM n");
}

// Every row of every table, each table's rows sorted: two databases that give the same hold the same.
std::map<std::string, std::vector<std::string>> contentsOf(SQLite::Database &db)
{
    std::map<std::string, std::vector<std::string>> contents;
    SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        SQLite::Statement rows(db, "SELECT * FROM \"" + table + "\"");
        // Taking the reference creates the entry even when the table has no rows, so an empty
        // table still differs from one that does not exist.
        std::vector<std::string> &kept = contents[table];
        while (rows.executeStep()) {
            std::string row;
            for (int column = 0; column < rows.getColumnCount(); ++column) {
                const SQLite::Column value = rows.getColumn(column);
                // A NULL gets a marker of its own, otherwise it would read the same as an empty
                // string.
                row += value.isNull() ? std::string("\x01null") : value.getString();
                // The zero byte ends each value, so the columns "ab", "c" and "a", "bc" do not run
                // together into equal rows.
                row += '\x00';
            }
            kept.push_back(std::move(row));
        }
        // SQL promises no row order without ORDER BY, and a copy may return its rows differently.
        std::sort(kept.begin(), kept.end());
    }
    return contents;
}

// The database a backup holds, written out beside it.
QString openedBackup(const BackupInfo &info, const QString &copy)
{
    // Opens with the device key, so it works whether or not the backup has a password. Both files
    // close as the function returns, which puts the bytes on disk before the caller opens the copy
    // as a database.
    QFile file(info.file);
    file.open(QIODevice::ReadOnly);
    QFile out(copy);
    out.open(QIODevice::WriteOnly);
    out.write(BackupCipher::open(file.readAll(), serviceDeviceKey));
    return copy;
}

// Runs a task to its end without blocking the caller: `ended` says when.
template <typename T>
QCoro::Task<> finishInto(QCoro::Task<T> task, std::optional<T> *result, std::optional<QString> *failure,
                         bool *ended)
{
    // The coroutine runs at once up to its first suspension and then goes on from the event loop.
    // Exactly one of result and failure is filled, and ended is set after either, so a caller
    // waiting on it never hangs on an exception. A UserError is caught first to keep its user
    // message. The three pointers must stay valid until ended is true.
    try {
        result->emplace(co_await std::move(task));
    } catch (const UserError &error) {
        failure->emplace(error.userMessage());
    } catch (const std::exception &error) {
        failure->emplace(QString::fromUtf8(error.what()));
    }
    *ended = true;
}

} // namespace

TEST(BackupService, createSealsAConsistentCopyNamedByLocalTimeAndReason)
{
    BackupFolder backups;
    backups.data.record(EventType::saleRecorded, Json::object());
    backups.data.record(EventType::saleRecorded, Json::object());

    const BackupInfo info = backups.create(BackupReason::manual, QStringLiteral("secreto"));

    // The name carries local time and createdAt UTC: 18:04:05Z is 12:04:05 in Mexico City, six
    // hours behind.
    EXPECT_EQ(nameOf(info), QStringLiteral("lumaro-20250307-120405-manual.lbk"));
    EXPECT_EQ(info.createdAt.toIso(), QStringLiteral("2025-03-07T18:04:05.120Z"));
    EXPECT_EQ(info.reason, BackupReason::manual);
    EXPECT_EQ(info.sales, 2);
    EXPECT_TRUE(info.hasPassword);
    EXPECT_TRUE(info.openableHere);
    EXPECT_EQ(info.organizationId, QStringLiteral("org"));
    EXPECT_EQ(info.registerId, QStringLiteral("register"));
    EXPECT_EQ(info.sizeBytes, QFileInfo(info.file).size());
    // Nothing but the backup is left: no temporary copy, no ".part".
    EXPECT_EQ(backups.names(), QStringList{nameOf(info)});
    // The database inside holds the register's data, so neither the group nor other users may read
    // the file.
    EXPECT_EQ(QFileInfo(info.file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    QFile file(info.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The device key given here is a different one, so only the password can have opened the
    // backup.
    const QByteArray database =
        BackupCipher::open(file.readAll(), QByteArray(32, '\x01'), QStringLiteral("secreto"));
    const QString copy = backups.data.dir.filePath(QStringLiteral("copia.db"));
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(database);
    // Closing flushes the buffered bytes; SQLite would otherwise open a file that may be cut
    // short.
    out.close();
    SQLite::Database restored(copy.toStdString());
    BackupFiles::requireIntegrity(restored);
    EXPECT_EQ(scalar(restored, "SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'"), 2);
}

TEST(BackupService, metaListsTheDatabasesCountsInTheFormatsOrder)
{
    BackupFolder backups;
    backups.data.record(EventType::saleRecorded, Json::object());
    const Json meta =
        BackupService::describe(backups.data.db(), backups.data.clock.now(), BackupReason::closing);
    std::vector<std::string> keys;
    for (const auto &item : meta.items()) {
        keys.push_back(item.key());
    }
    // Comparing vectors makes the order count as well as the names, so a new or moved field in
    // describe() must be reflected here.
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "createdAt", "reason", "organizationId", "registerId",
                                              "sequence", "receiptCounters", "events", "sales", "products",
                                              "customers"}));
    // The meta stores the reason as a Spanish word, not as the enum's name.
    EXPECT_EQ(meta["reason"], "cierre");
    EXPECT_EQ(meta["events"], 1);
    EXPECT_EQ(meta["sales"], 1);
}

TEST(BackupService, twoBackupsOfOneSecondGetNumberedNames)
{
    BackupFolder backups;
    // The clock is not moved between the three calls, so all of them ask for the same name. The
    // first gets it bare and the numbering starts at 2.
    const BackupInfo first = backups.create(BackupReason::manual);
    const BackupInfo second = backups.create(BackupReason::manual);
    const BackupInfo third = backups.create(BackupReason::manual);
    EXPECT_EQ(nameOf(first), QStringLiteral("lumaro-20250307-120405-manual.lbk"));
    EXPECT_EQ(nameOf(second), QStringLiteral("lumaro-20250307-120405-manual-2.lbk"));
    EXPECT_EQ(nameOf(third), QStringLiteral("lumaro-20250307-120405-manual-3.lbk"));
}

TEST(BackupService, pruningKeepsTheNewestOfEachGroup)
{
    BackupFolder backups;
    // The limit of five applies to scheduled backups, where automatic and closing ones count
    // together. Manual backups are not pruned here, and those made before a restore keep their
    // newest three.
    backups.service.setKeep(5);
    const BackupInfo manual = backups.create(BackupReason::manual);
    std::vector<BackupInfo> scheduled;
    // Indexes 3 and 7 are closings and the other seven automatic, so the nine mix both reasons in
    // one group.
    for (int index = 0; index < 9; ++index) {
        scheduled.push_back(
            backups.createLater(index % 4 == 3 ? BackupReason::closing : BackupReason::automatic));
    }
    std::vector<BackupInfo> beforeRestore;
    for (int index = 0; index < 4; ++index) {
        beforeRestore.push_back(backups.createLater(BackupReason::beforeRestore));
    }

    QStringList expected{nameOf(manual)};
    // Nine scheduled backups with five kept leaves indexes 4 to 8, among them the closing at 7.
    for (std::size_t index = 4; index < scheduled.size(); ++index) {
        expected << nameOf(scheduled[index]);
    }
    // Four were made and three are kept, so only index 0 is gone. In all 1 + 5 + 3 = 9 files
    // remain.
    for (std::size_t index = 1; index < beforeRestore.size(); ++index) {
        expected << nameOf(beforeRestore[index]);
    }
    expected.sort();
    EXPECT_EQ(backups.names(), expected);
}

TEST(BackupService, aKeepCountBelowOneStillKeepsTheNewBackup)
{
    // Zero and a negative count both act as one: the older backup goes and the one just made
    // stays.
    for (const int keep : {0, -1}) {
        SCOPED_TRACE(keep);
        BackupFolder backups;
        backups.service.setKeep(keep);
        backups.create(BackupReason::automatic);
        const BackupInfo newest = backups.createLater(BackupReason::automatic);
        EXPECT_EQ(backups.names(), QStringList{nameOf(newest)});
    }
}

TEST(BackupService, listShowsOnlyReadableLbkFilesNewestFirst)
{
    BackupFolder backups;
    EXPECT_TRUE(backups.service.list().empty());
    backups.create(BackupReason::manual);
    const BackupInfo newer = backups.createLater(BackupReason::automatic);
    EXPECT_FALSE(backups.service.latest().has_value() && backups.service.latest()->file != newer.file);

    // Both copies hold a valid backup, so only their names can keep them out of the list: the
    // extension must be a lower-case .lbk at the very end.
    QFile::copy(newer.file, backups.folder + QStringLiteral("/copia.LBK"));
    QFile::copy(newer.file, backups.folder + QStringLiteral("/copia.lbk.part"));
    // Here the name is right and the content is not, the opposite case to the two copies.
    QFile junk(backups.folder + QStringLiteral("/basura.lbk"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no soy un respaldo");
    junk.close();

    const std::vector<BackupInfo> listed = backups.service.list();
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0].file, newer.file);
    EXPECT_EQ(listed[1].reason, BackupReason::manual);
    // Pruning deletes only what it can recognise as a backup; a stranger's file stays even with
    // the .lbk extension.
    backups.service.prune();
    EXPECT_TRUE(QFileInfo::exists(junk.fileName()));
}

TEST(BackupService, latestIgnoresManualAndBeforeRestoreBackups)
{
    BackupFolder backups;
    backups.create(BackupReason::manual);
    backups.createLater(BackupReason::beforeRestore);
    // Two backups exist by now, yet neither is a scheduled one, so there is no latest.
    EXPECT_FALSE(backups.service.latest().has_value());
    const BackupInfo closing = backups.createLater(BackupReason::closing);
    // Newer than the closing, but a manual backup does not take its place as the latest.
    backups.createLater(BackupReason::manual);
    ASSERT_TRUE(backups.service.latest().has_value());
    EXPECT_EQ(backups.service.latest()->file, closing.file);
}

TEST(BackupService, anUnknownReasonListsAsManual)
{
    BackupFolder backups;
    Json meta = BackupService::describe(backups.data.db(), backups.data.clock.now(), BackupReason::automatic);
    // Starts from a complete meta and changes only the reason, so nothing else can explain how it
    // is listed.
    meta["reason"] = "semanal";
    QDir().mkpath(backups.folder);
    QFile file(backups.folder + QStringLiteral("/otro.lbk"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The body is just the text "db", so listing must get by on the header without needing a real
    // database inside.
    file.write(BackupCipher::seal(serviceDeviceKey, meta, QString(), "db"));
    file.close();
    const std::vector<BackupInfo> listed = backups.service.list();
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].reason, BackupReason::manual);
}

TEST(BackupService, aFolderWithAQuoteStillTakesTheCopy)
{
    // Built by hand because BackupFolder fixes its folder's name, and the quote has to be in the
    // path.
    LocalZone zone{"America/Mexico_City"};
    TestRegisterDatabase data;
    const QString folder = data.dir.filePath(QStringLiteral("respaldos de O'Hara"));
    BackupService service(data.db(), folder, serviceDeviceKey, data.clock);
    const BackupInfo info = waitForTask(service.create(BackupReason::manual));
    EXPECT_TRUE(info.file.startsWith(folder));
    // Each quote is doubled and the whole wrapped in quotes: the single one becomes two and the
    // pair becomes four.
    EXPECT_EQ(BackupFiles::sqlString(QStringLiteral("a'b''c")), QStringLiteral("'a''b''''c'"));
}

TEST(BackupService, copyToReplacesAFileOfTheSameNameThroughAPart)
{
    BackupFolder backups;
    const BackupInfo info = backups.create(BackupReason::automatic);
    const QString usb = backups.data.dir.filePath(QStringLiteral("usb"));
    QDir().mkpath(usb);
    // An older file already has the backup's name in the target folder; its size and content
    // differ, so a copy that left it alone would fail the size check.
    QFile stale(usb + QLatin1Char('/') + nameOf(info));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("viejo");
    stale.close();
    const QString copy = waitForTask(backups.service.copyTo(info, usb));
    EXPECT_EQ(QFileInfo(copy).size(), info.sizeBytes);
    // One entry means the old file was replaced and no ".part" stayed behind.
    EXPECT_EQ(QDir(usb).entryList(QDir::Files), QStringList{nameOf(info)});
    // A target folder that does not exist makes the copy throw.
    EXPECT_ANY_THROW(
        waitForTask(backups.service.copyTo(info, backups.data.dir.filePath(QStringLiteral("no-existe")))));
}

TEST(BackupService, aHeaderTheFileSystemRefusesIsReadAgainTenTimes60MsApart)
{
    BackupFolder backups;
    const BackupInfo made = backups.create(BackupReason::automatic);
    QFile source(made.file);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    source.close();
    // A folder in the file's place cannot be read as a file: it stands for a file another program
    // holds. After `freeAfter` waits the backup is back.
    const QString held = backups.data.dir.filePath(QStringLiteral("retenido.lbk"));
    struct Row
    {
        const char *name;
        int freeAfter;
        bool read;
        int waits;
    };
    // Ten tries have nine waits between them. Released during the ninth wait, the file is read by
    // the tenth try; with 1000 the release is never reached, and reading gives up after the same
    // nine waits.
    const Row rows[] = {{"free at once", 0, true, 0},
                        {"free after three waits", 3, true, 3},
                        {"free at the last try", 9, true, 9},
                        {"held for good", 1000, false, 9}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The row before may have left a file or a folder at this path. Each call removes one kind
        // and fails harmlessly on the other.
        QFile::remove(held);
        QDir().rmdir(held);
        // Swaps the folder for the real backup. The file closes when the lambda ends, so the next
        // try finds all its bytes.
        const auto release = [&] {
            QDir().rmdir(held);
            QFile file(held);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        if (row.freeAfter == 0) {
            release();
        } else {
            ASSERT_TRUE(QDir().mkpath(held));
        }
        std::vector<std::chrono::milliseconds> waits;
        // The pause is passed in as a function, so the test sleeps for no time at all: it notes
        // each length asked for and frees the file when the count matches the row.
        const std::optional<BackupInfo> info =
            BackupService::readInfo(held, serviceDeviceKey, [&](std::chrono::milliseconds pause) {
                waits.push_back(pause);
                if (static_cast<int>(waits.size()) == row.freeAfter) {
                    release();
                }
            });
        EXPECT_EQ(info.has_value(), row.read);
        EXPECT_EQ(static_cast<int>(waits.size()), row.waits);
        EXPECT_TRUE(std::all_of(waits.begin(), waits.end(),
                                [](std::chrono::milliseconds pause) { return pause.count() == 60; }));
    }
    // A file that opens but is no backup is not read again.
    int waited = 0;
    const QString other = backups.data.dir.filePath(QStringLiteral("otro.lbk"));
    QFile plain(other);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("no soy un respaldo");
    plain.close();
    // Only a file that cannot be opened is worth another try; wrong content would be just as wrong
    // after 60 ms.
    EXPECT_FALSE(BackupService::readInfo(other, serviceDeviceKey, [&](auto) { ++waited; }).has_value());
    EXPECT_EQ(waited, 0);
    // Nor is a file deleted while the folder was being read (a backup pruned meanwhile).
    const QString gone = backups.data.dir.filePath(QStringLiteral("borrado.lbk"));
    EXPECT_FALSE(BackupService::readInfo(gone, serviceDeviceKey, [&](auto) { ++waited; }).has_value());
    EXPECT_EQ(waited, 0);
}

// The copy goes in steps on the interface thread: a statement the register runs while it is half way
// runs between two steps instead of waiting for the whole copy, and what it writes is in the backup,
// which still holds exactly the database.
TEST(BackupService, aStatementDuringTheCopyRunsBetweenItsStepsAndTheBackupStillEqualsTheDatabase)
{
    BackupFolder backups;
    SQLite::Database &db = backups.data.db();
    fillTensOfMegabytes(db);
    std::optional<BackupInfo> made;
    std::optional<QString> failure;
    bool ended = false;
    std::optional<bool> ranHalfWay;
    QTimer watch;
    // The timer fires on this same thread, so its handler can only run when the copy has handed
    // control back to the event loop.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Acts once, at the first tick that finds a copy under way in the folder.
        if (ranHalfWay || !copyingInto(backups.folder)) {
            return;
        }
        ranHalfWay = !ended;
        // Three bytes cannot equal any of the 16384-byte filler rows, so the row can be counted on
        // its own afterwards.
        db.exec("INSERT INTO filler VALUES (x'C0FFEE')");
        scalar(db, "SELECT COUNT(*) FROM events");
    });
    watch.start(1);
    // Returns as soon as the backup first suspends; the wait below runs the event loop that
    // carries on both the copy and the timer.
    finishInto(backups.service.create(BackupReason::manual), &made, &failure, &ended);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
    watch.stop();
    ASSERT_TRUE(made.has_value()) << failure.value_or(QString()).toStdString();
    // The statement ran on the connection's own thread while the copy was under way: the copy gave
    // the connection back between its steps. How long the wait is, is the scheduled backup bench's.
    ASSERT_EQ(ranHalfWay, std::optional<bool>(true));
    SQLite::Database restored(
        openedBackup(*made, backups.data.dir.filePath(QStringLiteral("copia.db"))).toStdString());
    BackupFiles::requireIntegrity(restored);
    EXPECT_EQ(scalar(restored, "SELECT COUNT(*) FROM filler WHERE bytes = x'C0FFEE'"), 1)
        << "the write made half way through the copy is in the backup";
    // Compared as a plain truth value, so a mismatch does not print megabytes of rows.
    EXPECT_TRUE(contentsOf(restored) == contentsOf(db));
}

// Long file work (the copy's sealing, the listing) runs on workers of its own: with every worker of
// the shared pool taken, as the interface's drawing may need them, a backup is still made and listed.
TEST(BackupService, backupsAndListingsNeverWaitForTheSharedWorkers)
{
    BackupFolder backups;
    // Takes the shared pool's workers until release(), so a backup or listing that needed one of
    // them could not finish within its 20 seconds.
    BusyWorkers shared;
    std::optional<BackupInfo> made;
    std::optional<std::vector<BackupInfo>> listed;
    std::optional<QString> failure;
    bool created = false;
    bool read = false;
    finishInto(backups.service.create(BackupReason::automatic), &made, &failure, &created);
    // EXPECT lets the test go on after a timeout. An ASSERT would return here, with the workers
    // still taken and a task still holding pointers to these locals.
    EXPECT_TRUE(QTest::qWaitFor([&] { return created; }, 20000));
    finishInto(backups.service.listOffThread(), &listed, &failure, &read);
    EXPECT_TRUE(QTest::qWaitFor([&] { return read; }, 20000));
    shared.release();
    // With the workers free again, even a task that did wait for them can end before the locals it
    // writes to are destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return created && read; }, 20000));
    ASSERT_TRUE(made.has_value()) << failure.value_or(QString()).toStdString();
    // The listing started after the backup was over, so it must show that one and nothing else.
    ASSERT_EQ(listed->size(), 1U);
    EXPECT_EQ(listed->front().file, made->file);
}

// A backup abandoned at any step (its data is about to be wiped) stops there and leaves no file: no
// plain copy, no ".part", no backup, in its folder or in the folder it was being copied to.
TEST(BackupService, anAbandonedBackupStopsAtItsNextStepAndLeavesNoFile)
{
    enum class Moment { halfWayThroughTheCopy, beforeItsSealing, beforeItsCopyToAFolder };
    const std::pair<const char *, Moment> rows[] = {
        {"half way through the copy", Moment::halfWayThroughTheCopy},
        {"before its sealing", Moment::beforeItsSealing},
        {"before its copy to a folder", Moment::beforeItsCopyToAFolder}};
    for (const auto &[name, moment] : rows) {
        SCOPED_TRACE(name);
        BackupFolder backups;
        QTemporaryDir usb;
        std::optional<BackupInfo> earlier;
        // Copying to a folder needs a finished backup to start from. The other two moments need a
        // large database instead, so that the copy lasts long enough to be caught.
        if (moment == Moment::beforeItsCopyToAFolder) {
            earlier = backups.create(BackupReason::automatic);
        } else {
            fillTensOfMegabytes(backups.data.db());
        }
        // Empty for the two moments that interrupt a creation; for the copy it holds the earlier
        // backup, which must survive.
        const QStringList before = backups.names();
        std::optional<BusyWorkers> held;
        // Sealing and copying to a folder run on the file workers, so taking those stops the task
        // just before that step. The database copy runs on this thread and needs no such hold.
        if (moment != Moment::halfWayThroughTheCopy) {
            held.emplace(fileWorkers());
        }
        std::optional<BackupInfo> made;
        std::optional<QString> copied;
        std::optional<QString> failure;
        bool ended = false;
        if (moment == Moment::beforeItsCopyToAFolder) {
            finishInto(backups.service.copyTo(*earlier, usb.path()), &copied, &failure, &ended);
        } else {
            finishInto(backups.service.create(BackupReason::automatic), &made, &failure, &ended);
        }
        // Says when the task stands at the row's moment. A ".part" file in the folder marks a
        // creation that has begun, and the held workers keep it from being sealed. A copy to a
        // folder is already waiting for a worker once finishInto has returned.
        const auto reached = [&] {
            switch (moment) {
            case Moment::halfWayThroughTheCopy:
                return copyingInto(backups.folder);
            case Moment::beforeItsSealing:
                return !QDir(backups.folder).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty();
            case Moment::beforeItsCopyToAFolder:
                return true;
            }
            return false;
        };
        ASSERT_TRUE(QTest::qWaitFor(reached, 20000));
        // Had the task already ended, abandon() would have nothing to stop and the row would prove
        // nothing.
        ASSERT_FALSE(ended);
        // Must come before the release below: freed first, the waiting work could run to its end
        // and leave a file.
        backups.service.abandon();
        if (held) {
            held->release();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
        EXPECT_EQ(failure,
                  QStringLiteral("El respaldo se detuvo: los datos de esta caja se están borrando."));
        // Waits until the service has settled before the folders are examined, so work still
        // winding down cannot blur the result.
        waitForTask(backups.service.settled());
        EXPECT_EQ(backups.names(), before);
        // Hidden entries count too, so a temporary file with a leading dot would be noticed. For
        // the first two moments the folder is never used and is empty anyway.
        EXPECT_TRUE(QDir(usb.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // None starts any more.
        EXPECT_THROW(waitForTask(backups.service.create(BackupReason::manual)), UserError);
    }
}
