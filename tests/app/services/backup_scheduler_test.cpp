/*
 * Checks when register backups are made, which files are kept and how the settings are stored. The
 * clock and the timers are fakes, so days pass at once, while the backups themselves are real
 * files in a temporary folder. A run is asked for as due or as closing, measures the age of the
 * last backup that counts, writes a new one if needed, copies it to an external folder if one is
 * set, and prunes. Failures end up in lastError() and are not thrown at the caller.
 */
#include "services/backup_scheduler.h"

#include "data/backup/backup_cipher.h"
#include "services/data_location.h"
#include "support/fake_timers.h"
#include "support/fixed_platform_folders.h"
#include "support/interface_stalls.h"
#include "support/local_zone.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QByteArray schedulerDeviceKey(32, '\x44');
constexpr qint64 hour = 3600;

struct SchedulerFixture
{
    // The settings file has to be in place before the scheduler is built, since tests read its
    // values straight afterwards. With no text given, neither the folder nor the file is made
    // here.
    explicit SchedulerFixture(const QString &settings = {})
        : folder(data.dir.filePath(QStringLiteral("respaldos")))
    {
        if (!settings.isEmpty()) {
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/ajustes.json"));
            file.open(QIODevice::WriteOnly);
            file.write(settings.toUtf8());
        }
        scheduler = std::make_unique<BackupScheduler>(
            std::make_unique<BackupService>(data.db(), folder, schedulerDeviceKey, data.clock),
            folder + QStringLiteral("/ajustes.json"), data.clock, timers);
    }

    std::optional<BackupInfo> due() { return waitForTask(scheduler->runIfDue()); }
    std::optional<BackupInfo> closing() { return waitForTask(scheduler->runOnClose()); }
    // Goes straight to the service, past the rules on when a backup is due, so a test can lay down
    // a history of any kind.
    BackupInfo make(BackupReason reason) { return waitForTask(scheduler->service().create(reason)); }
    std::vector<BackupInfo> listed() { return scheduler->service().list(); }

    // Member order matters: the time zone is set before the database and its clock are built, the
    // folder path is taken from the database's directory, and the scheduler comes last so that it
    // is destroyed while what it works on still exists.
    LocalZone zone{"America/Mexico_City"};
    TestRegisterDatabase data;
    FakeTimerFactory timers;
    QString folder;
    std::unique_ptr<BackupScheduler> scheduler;
};

} // namespace

TEST(BackupScheduler, startMakesABackupWhenThereIsNoneAndChecksHourly)
{
    SchedulerFixture fixture;
    fixture.scheduler->start();
    // Once the folder was read, on a worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.scheduler->isRunning(); }, 10000));
    // Joins the run that start() began, which is why one backup is listed afterwards and not two.
    const std::optional<BackupInfo> first = fixture.due();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->reason, BackupReason::automatic);
    EXPECT_EQ(fixture.listed().size(), 1U);
    EXPECT_TRUE(fixture.timers.hasActive(BackupScheduler::checkInterval));
    EXPECT_FALSE(fixture.scheduler->lastError().has_value());
}

TEST(BackupScheduler, aDayOldBackupIsDueAtTheNextHourlyCheck)
{
    SchedulerFixture fixture;
    fixture.make(BackupReason::automatic);
    // At 23 hours the backup is not yet due; one hour more makes it a full day old.
    fixture.data.clock.advanceSeconds(23 * hour);
    fixture.scheduler->start();
    EXPECT_FALSE(fixture.scheduler->isRunning());
    EXPECT_FALSE(fixture.due().has_value());

    fixture.data.clock.advanceSeconds(hour);
    // The clock and the timers are separate fakes. Moving the clock ages the backup, but the
    // hourly check happens only when the timers move too.
    fixture.timers.advance(BackupScheduler::checkInterval);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.scheduler->isRunning(); }, 10000));
    ASSERT_TRUE(fixture.due().has_value());
    EXPECT_EQ(fixture.listed().size(), 2U);
}

TEST(BackupScheduler, manualAndBeforeRestoreBackupsDoNotCount)
{
    SchedulerFixture fixture;
    fixture.make(BackupReason::manual);
    fixture.make(BackupReason::beforeRestore);
    // Two fresh backups exist, yet neither was a scheduled one, so the daily backup is still made.
    EXPECT_TRUE(fixture.due().has_value());
    fixture.data.clock.advanceSeconds(40 * 60);
    // Made at the very moment of closing. If it counted, the closing backup would be skipped; what
    // is measured is the automatic one, 40 minutes old.
    fixture.make(BackupReason::manual);
    EXPECT_TRUE(fixture.closing().has_value());
}

TEST(BackupScheduler, theClosingBackupWaitsHalfAnHourAfterTheLastOne)
{
    struct Row
    {
        qint64 minutes;
        bool written;
    };
    // The limit is 30 minutes: 10 and 29 fall short of it and 40 is past it. Each row gets its own
    // folder, so no backup carries over.
    for (const Row row : {Row{10, false}, Row{29, false}, Row{40, true}}) {
        SCOPED_TRACE(row.minutes);
        SchedulerFixture fixture;
        fixture.make(BackupReason::automatic);
        fixture.data.clock.advanceSeconds(row.minutes * 60);
        const std::optional<BackupInfo> closing = fixture.closing();
        EXPECT_EQ(closing.has_value(), row.written);
        if (closing) {
            EXPECT_EQ(closing->reason, BackupReason::closing);
        }
    }
}

TEST(BackupScheduler, aClockSetBackStillGetsDailyBackups)
{
    SchedulerFixture fixture;
    fixture.make(BackupReason::automatic);
    // The only backup now lies two days in the future. Measured plainly its age would be negative
    // and no backup would be due until the clock caught up.
    fixture.data.clock.advanceDays(-2);
    ASSERT_TRUE(fixture.due().has_value());
    fixture.data.clock.advanceSeconds(23 * hour);
    // The future file is still there, but the backup made after the clock change sets the pace:
    // nothing at 23 hours, a new one at 24.
    EXPECT_FALSE(fixture.due().has_value());
    fixture.data.clock.advanceSeconds(hour);
    EXPECT_TRUE(fixture.due().has_value());
}

TEST(BackupScheduler, askingTwiceWhileARunGoesOnSharesThatRun)
{
    SchedulerFixture fixture;
    QCoro::Task<std::optional<BackupInfo>> first = fixture.scheduler->runIfDue();
    // Asked for before the first task is awaited, so it joins that run and gets the same result.
    // The reason therefore stays automatic although this was a closing request.
    QCoro::Task<std::optional<BackupInfo>> second = fixture.scheduler->runOnClose();
    const std::optional<BackupInfo> firstResult = waitForTask(std::move(first));
    const std::optional<BackupInfo> secondResult = waitForTask(std::move(second));
    ASSERT_TRUE(firstResult && secondResult);
    EXPECT_EQ(firstResult->file, secondResult->file);
    EXPECT_EQ(secondResult->reason, BackupReason::automatic);
    EXPECT_EQ(fixture.listed().size(), 1U);
}

TEST(BackupScheduler, aFailedRunIsKeptAsLastErrorUntilTheNextSuccess)
{
    TestRegisterDatabase data;
    FakeTimerFactory timers;
    // A file where the folder should be: the backup cannot be written.
    const QString blocked = data.dir.filePath(QStringLiteral("bloqueado"));
    // Opening for writing creates the empty file, and the temporary object closes it at once.
    QFile(blocked).open(QIODevice::WriteOnly);
    BackupScheduler scheduler(
        std::make_unique<BackupService>(data.db(), blocked, schedulerDeviceKey, data.clock),
        data.dir.filePath(QStringLiteral("ajustes.json")), data.clock, timers);
    // A failure gives an empty result, just as a backup that is not due does; lastError() tells
    // the two apart.
    EXPECT_FALSE(waitForTask(scheduler.runIfDue()).has_value());
    ASSERT_TRUE(scheduler.lastError().has_value());
    EXPECT_TRUE(scheduler.lastError()->contains(QStringLiteral("No se pudo crear la carpeta de respaldos")));
    EXPECT_FALSE(scheduler.isRunning());

    // With the obstacle gone the folder can be made, and the successful run clears the error.
    QFile::remove(blocked);
    EXPECT_TRUE(waitForTask(scheduler.runIfDue()).has_value());
    EXPECT_FALSE(scheduler.lastError().has_value());
}

TEST(BackupScheduler, theExternalCopyPrunesOnlyThisRegistersBackups)
{
    SchedulerFixture fixture;
    const QString usb = fixture.data.dir.filePath(QStringLiteral("usb"));
    QDir().mkpath(usb);
    Json otherMeta = BackupService::describe(fixture.data.db(), fixture.data.clock.now().plusDays(-3),
                                             BackupReason::automatic);
    // A backup of another register, three days old and sealed with another key. It is older than
    // the ones made below, so pruning by age alone would remove it first.
    otherMeta["registerId"] = "otra-caja";
    QFile other(usb + QStringLiteral("/lumaro-otra-auto.lbk"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(BackupCipher::seal(QByteArray(32, '\x55'), otherMeta, QString(), "db"));
    other.close();

    fixture.scheduler->setKeep(1);
    fixture.scheduler->setExternalFolder(usb);
    const std::optional<BackupInfo> first = fixture.due();
    fixture.data.clock.advanceDays(1);
    const std::optional<BackupInfo> second = fixture.due();
    ASSERT_TRUE(first && second);
    // With one backup to keep, the second run removes the first copy from the external folder and
    // leaves the other register's file. Sorted because the directory listing is ordered by name.
    QStringList expected{QStringLiteral("lumaro-otra-auto.lbk"), QFileInfo(second->file).fileName()};
    expected.sort();
    EXPECT_EQ(QDir(usb).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_FALSE(fixture.scheduler->lastError().has_value());
}

TEST(BackupScheduler, aMissingExternalFolderIsSkippedSilently)
{
    SchedulerFixture fixture;
    fixture.scheduler->setExternalFolder(fixture.data.dir.filePath(QStringLiteral("usb-desconectada")));
    // The backup in the main folder does not depend on the external one, which is neither created
    // nor reported as an error.
    EXPECT_TRUE(fixture.due().has_value());
    EXPECT_FALSE(fixture.scheduler->lastError().has_value());
    EXPECT_FALSE(QFileInfo::exists(fixture.data.dir.filePath(QStringLiteral("usb-desconectada"))));
}

TEST(BackupScheduler, settingsReadFallBackToTheDefaultsOnAnyDoubt)
{
    struct Row
    {
        const char *text;
        int keep;
        const char *folder;
    };
    // A fraction is cut, so 7.9 keeps 7, and null or a number written as text gives the default of
    // 10. A folder of the wrong type discards the whole file, including its valid 5; so do an
    // array and broken JSON.
    const Row rows[] = {
        {R"({"keep":5,"externalFolder":"/media/usb"})", 5, "/media/usb"},
        {R"({"keep":7.9})", 7, nullptr},
        {R"({"keep":null,"externalFolder":null})", 10, nullptr},
        {R"({"keep":"10"})", 10, nullptr},
        {R"({"keep":5,"externalFolder":3})", 10, nullptr},
        {R"([5])", 10, nullptr},
        {R"({"keep":)", 10, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        SchedulerFixture fixture(QString::fromUtf8(row.text));
        EXPECT_EQ(fixture.scheduler->settings().keep, row.keep);
        // The limit must also reach the service, which does the pruning.
        EXPECT_EQ(fixture.scheduler->service().keep(), row.keep);
        EXPECT_EQ(fixture.scheduler->settings().externalFolder,
                  row.folder ? std::optional<QString>(QString::fromUtf8(row.folder)) : std::nullopt);
    }
}

TEST(BackupScheduler, setKeepWritesTheSettingsAndPrunesAtOnce)
{
    SchedulerFixture fixture;
    for (int index = 0; index < 8; ++index) {
        fixture.make(BackupReason::automatic);
        fixture.data.clock.advanceSeconds(hour);
    }
    const std::vector<BackupInfo> before = fixture.listed();
    fixture.scheduler->setKeep(5);
    const std::vector<BackupInfo> after = fixture.listed();
    ASSERT_EQ(after.size(), 5U);
    // The list runs from newest to oldest, so the fifth entry before pruning is the last one left;
    // the three oldest of the eight are gone.
    EXPECT_EQ(after.back().file, before[4].file);
    QFile settings(fixture.folder + QStringLiteral("/ajustes.json"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), QByteArray(R"({"keep":5,"externalFolder":null})"));
}

TEST(BackupScheduler, openPutsTheKeyBesideTheBackupFolder)
{
    TestRegisterDatabase data;
    FakeTimerFactory timers;
    FixedPlatformFolders folders(data.dir.filePath(QStringLiteral("soporte")));
    DataLocation location(folders);
    std::unique_ptr<BackupScheduler> scheduler =
        BackupScheduler::open(data.db(), location, data.clock, timers);
    const QString base = location.base();
    EXPECT_EQ(scheduler->service().folder(), DataLocation::join(base, QStringLiteral("respaldos")));
    EXPECT_TRUE(QFileInfo::exists(DataLocation::join(base, QStringLiteral("respaldos.llave"))));
    // Nothing else is written until the first backup.
    EXPECT_FALSE(QFileInfo::exists(scheduler->service().folder()));
    // A second open reads the stored key and does not make a new one, so backups sealed earlier
    // can still be opened.
    EXPECT_EQ(BackupScheduler::open(data.db(), location, data.clock, timers)->service().deviceKey(),
              scheduler->service().deviceKey());
}

// Backup files another program holds cost their reader half a second each: the scheduled backup lists
// the folder, copies the database and prunes on workers, and the interface thread keeps turning.
TEST(BackupScheduler, aScheduledBackupAmongUnreadableFilesNeverHoldsTheInterfaceThread)
{
    SchedulerFixture fixture;
    // A few megabytes of database, so that its copy takes a while too.
    fixture.data.db().exec("CREATE TABLE filler (bytes BLOB)");
    // 400 rows of 16384 bytes come to about 6.5 MB.
    fixture.data.db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                           "INSERT INTO filler SELECT randomblob(16384) FROM n");
    fixture.make(BackupReason::automatic);
    ASSERT_TRUE(QDir().mkpath(fixture.folder));
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(
            makeUnreadableBackup(QDir(fixture.folder).filePath(QStringLiteral("bloqueado-%1.lbk").arg(n))));
    }
    // Past the 24 hours, so the run really lists, copies and prunes.
    fixture.data.clock.advanceSeconds(25 * hour);

    // Created after the preparations, so that only the scheduled run is measured.
    const InterfaceStalls stalls;
    const std::optional<BackupInfo> made = fixture.due();

    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->reason, BackupReason::automatic);
    // Read on the interface thread, the four files alone held it over two seconds at each listing.
    EXPECT_LT(stalls.longestMs(), 1000);
    EXPECT_EQ(fixture.listed().size(), 2U) << "the unreadable files are left out, not pruned";
    // Four unreadable files plus the two good backups; pruning touched none of them.
    EXPECT_EQ(QDir(fixture.folder).entryList({QStringLiteral("*.lbk")}, QDir::Files).size(), 6);
}
