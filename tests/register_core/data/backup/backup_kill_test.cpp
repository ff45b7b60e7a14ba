/*
 * Kills a child process in the middle of a backup, restore or rebuild and checks what is left on
 * disk. The parent test prepares a database and a sealed backup once, copies them to a new folder
 * for each kill, and starts this same program with the disabled child test selected. Environment
 * variables tell the child its folder and kind of work; the child prints "ready" and then repeats
 * that work without end. After the kill the parent looks for leftovers, runs the start-up sweep,
 * looks again and opens the database.
 */
#include "data/backup/backup_files.h"
#include "data/backup/backup_service.h"
#include "data/backup/restore_service.h"
#include "data/pin/pin_hasher.h"
#include "data/recovery/cloud_recovery.h"
#include "support/child_test_environment.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

const char *const killFolder = "LUMARO_KILL_FOLDER";
const char *const killWork = "LUMARO_KILL_WORK";
// Parent and child need the same key, since the child restores a backup that the parent sealed.
const QByteArray killDeviceKey(32, '\x44');
constexpr int killMoments = 20;
// With pages of 250 events a rebuild reads six pages.
constexpr int rebuildEvents = 1500;

// Does nothing on pause and resume, because the child runs no other work that would have to stop.
class StillPause final : public RestorePause
{
public:
    void pause() override {}
    void resume() override {}
};

// The server's log for a rebuild: this register's own events in pages of 250, with its block.
class LogSource final : public RecoverySource
{
public:
    explicit LogSource(const Identity &identity)
        : _identity(identity)
    {
    }

    // The cursor is the last sequence already delivered, written as a number; text that is not a
    // number reads as 0 and so starts at the first event. Cursor "250" gives events 251 to 500.
    // Cursor "1250" gives 1251 to 1500 and sets hasMore to false, as 1250 + 250 is not below 1500.
    QCoro::Task<RecoveryPage> page(QString cursor) override
    {
        const int first = cursor.toInt();
        RecoveryPage page;
        for (int sequence = first + 1; sequence <= std::min(first + 250, rebuildEvents); ++sequence) {
            page.events.push_back(Json{
                {"id", QStringLiteral("01kill%1").arg(sequence, 20, 10, QLatin1Char('0')).toStdString()},
                {"type", "product.saved"},
                {"organizationId", _identity.organizationId.toStdString()},
                {"branchId", _identity.branchId.toStdString()},
                {"registerId", _identity.registerId.toStdString()},
                {"userId", _identity.userId.toStdString()},
                {"source", "register"},
                {"sequence", sequence},
                {"occurredAt", "2026-03-01T00:00:00.000Z"},
                {"payload", Json{{"id", "p" + std::to_string(sequence)},
                                 {"code", std::to_string(7500000 + sequence)},
                                 {"description", "Producto de la prueba número " + std::to_string(sequence)},
                                 {"price", 1000 + sequence}}}});
        }
        page.cursor = QString::number(first + 250);
        page.hasMore = first + 250 < rebuildEvents;
        page.receiptPrefix = _identity.receiptPrefix;
        page.lastSequence = rebuildEvents;
        page.hasRegisterBlock = true;
        co_return page;
    }

private:
    Identity _identity;
};

// A register database with a day's worth of events, so that every operation takes a while.
void fillDatabase(TestRegisterDatabase &data)
{
    // One transaction around the 4,000 events spares a separate commit, with its wait for the
    // disk, for each of them.
    data.db().exec("BEGIN");
    for (int n = 0; n < 4000; ++n) {
        data.record(EventType::creditPayment,
                    Json{{"customerId", "c" + std::to_string(n % 50)},
                         {"amount", 100 + n},
                         {"note", "Abono de la señora Pérez, teléfono 55 1234 " + std::to_string(n)}});
    }
    data.db().exec("COMMIT");
}

// The plain copies a backup, restore or rebuild leaves while it works, anywhere under `folder`.
QStringList plainCopies(const QString &folder)
{
    QStringList found;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System
                                                             | QDir::AllDirs | QDir::NoDotAndDotDot)) {
        if (entry.isDir()) {
            found += plainCopies(entry.filePath());
            continue;
        }
        // Two forms of name count: a leading dot together with ".tmp" anywhere, which also takes
        // in side files such as ".tmp-wal", and ".nube-" anywhere. The encrypted .lbk and .part
        // files match neither.
        const QString name = entry.fileName();
        const bool temporary = name.startsWith(QLatin1Char('.')) && name.contains(QStringLiteral(".tmp"));
        if (temporary || name.contains(QStringLiteral(".nube-"))) {
            found.append(entry.filePath());
        }
    }
    return found;
}

// The encrypted backups a kill left half written, anywhere under `folder`.
QStringList unfinishedBackups(const QString &folder)
{
    QStringList found;
    QDirIterator entries(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        found.append(entries.next());
    }
    return found;
}

// True when neither the group nor others may read or write the file; the owner's own rights are
// not looked at.
bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    return (QFileInfo(path).permissions() & others) == 0;
}

} // namespace

// The child half of the test below: one kind of work over the data folder, again and again, until
// it is killed.
TEST(BackupKill, DISABLED_childWorksUntilKilled)
{
    // The DISABLED_ prefix keeps this endless test out of a normal run. Without the folder in the
    // environment it stops at once instead of working somewhere unintended.
    const QString folder = qEnvironmentVariable(killFolder);
    const QString work = qEnvironmentVariable(killWork);
    ASSERT_FALSE(folder.isEmpty());
    FakeClock clock;
    // The process id as seed gives each child its own sequence of random values.
    FakeRandom random(static_cast<std::uint64_t>(QCoreApplication::applicationPid()));
    UlidGenerator ids(clock, random);
    PinHasher hasher(random, 2);
    const ReplayTools tools{clock, ids, hasher};
    const Identity identity{QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("register"),
                            QStringLiteral("user"), QStringLiteral("A1")};
    const QString path = QDir(folder).filePath(QStringLiteral("caja.db"));
    if (work == QStringLiteral("start")) {
        // Start-up's rebuild in place of the database file: nothing holds the file meanwhile.
        std::printf("ready\n");
        // Standard output is a pipe here and therefore buffered. Without the flush the parent
        // would not see "ready" and would give up after 60 seconds.
        std::fflush(stdout);
        for (;;) {
            // Each round gets its own second, the smallest step that the time stamp in
            // BackupFiles::stamp can show.
            clock.advanceSeconds(1);
            CloudRecovery recovery(std::make_unique<LogSource>(identity), identity, QStringLiteral("token"),
                                   tools);
            waitForTask(recoverDatabaseFileFromCloud(path, std::move(recovery), clock));
        }
    }
    // From here on the child holds the database open, as a running register does, so restore and
    // rebuild have to work on a database in use.
    AppDatabase database = AppDatabase::open(path);
    BackupService backups(database.connection(), QDir(folder).filePath(QStringLiteral("respaldos")),
                          killDeviceKey, clock);
    StillPause pause;
    BackupRestore restorer(backups, clock, tools, pause);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        clock.advanceSeconds(1);
        if (work == QStringLiteral("backup")) {
            waitForTask(backups.create(BackupReason::manual));
        } else if (work == QStringLiteral("restore")) {
            const QString file = QDir(folder).filePath(QStringLiteral("guardado.lbk"));
            // Inspecting comes first, because restore takes the result of inspect and not the
            // path.
            waitForTask(restorer.restore(waitForTask(restorer.inspect(file))));
        } else {
            // Any other kind of work lands here; the parent sends "rebuild". The recovery is moved
            // into the call, so each round builds a new one.
            CloudRecovery recovery(std::make_unique<LogSource>(identity), identity, QStringLiteral("token"),
                                   tools);
            waitForTask(recoverFromCloud(backups, std::move(recovery), pause, clock,
                                         [](const CloudRecoveryProgress &) {}));
        }
    }
}

// Killed at twenty moments of a backup, a restore and a rebuild (in the running register, or at
// start-up in place of the database file), the register never leaves a plain copy of its database
// readable by others, the next start removes every copy and every half-written backup, and the
// database still opens whole under its name.
TEST(BackupKill, noPlainCopySurvivesAKillAndTheDatabaseStaysWhole)
{
    QTemporaryDir seed;
    {
        TestRegisterDatabase data;
        fillDatabase(data);
        BackupService backups(data.db(), data.dir.filePath(QStringLiteral("respaldos")), killDeviceKey,
                              data.clock);
        const BackupInfo saved = waitForTask(backups.create(BackupReason::manual));
        // Closed before the copy, because an open SQLite database can keep recent changes in a
        // side file that copying caja.db alone would miss.
        data.database.close();
        ASSERT_TRUE(QFile::copy(data.dir.filePath(QStringLiteral("caja.db")),
                                seed.filePath(QStringLiteral("caja.db"))));
        ASSERT_TRUE(QFile::copy(saved.file, seed.filePath(QStringLiteral("guardado.lbk"))));
    }
    // stepMs spreads the kills over the length of the work. The wait is 20 ms plus the moment
    // times the step, so moments 0 to 19 reach from 20 to 248 ms for "backup" and from 20 to 780
    // ms for "rebuild".
    struct Work
    {
        const char *name;
        int stepMs;
    };
    for (const Work work :
         {Work{"backup", 12}, Work{"restore", 25}, Work{"rebuild", 40}, Work{"start", 40}}) {
        // Kills that found a plain copy at work: the moments fall within the work, not only between.
        int caughtWorking = 0;
        int caughtSealing = 0;
        for (int moment = 0; moment < killMoments; ++moment) {
            SCOPED_TRACE(testing::Message() << work.name << " killed at moment " << moment);
            // A new folder for each kill keeps the leftovers of one moment from being counted in
            // the next.
            QTemporaryDir run;
            const QString database = run.filePath(QStringLiteral("caja.db"));
            ASSERT_TRUE(QFile::copy(seed.filePath(QStringLiteral("caja.db")), database));
            ASSERT_TRUE(QFile::copy(seed.filePath(QStringLiteral("guardado.lbk")),
                                    run.filePath(QStringLiteral("guardado.lbk"))));

            QProcess child;
            QProcessEnvironment environment = childTestEnvironment();
            environment.insert(QString::fromLatin1(killFolder), run.path());
            environment.insert(QString::fromLatin1(killWork), QString::fromLatin1(work.name));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=BackupKill.DISABLED_childWorksUntilKilled"),
                         QStringLiteral("--gtest_also_run_disabled_tests")});
            ASSERT_TRUE(child.waitForStarted());
            QByteArray said;
            // The output can arrive in pieces and also holds the test framework's own lines, so it
            // is gathered until the word appears.
            while (!said.contains("ready")) {
                ASSERT_TRUE(child.waitForReadyRead(60000)) << child.readAllStandardError().toStdString();
                said += child.readAllStandardOutput();
            }
            // The moment: this long into the work, which runs again and again.
            child.waitForFinished(20 + moment * work.stepMs);
            // The wait above serves as the timer and is meant to run out. A child that has already
            // ended failed by itself, and its leftovers would say nothing about a kill.
            ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
            // On Unix this sends SIGKILL, so no destructor or exit handler of the child can tidy
            // up.
            child.kill();
            ASSERT_TRUE(child.waitForFinished(60000));

            // Listed before the sweep, because this is the state that others on the computer could
            // see between the kill and the next start.
            const QStringList atKill = plainCopies(run.path());
            caughtWorking += atKill.isEmpty() ? 0 : 1;
            for (const QString &copy : atKill) {
                EXPECT_TRUE(ownerOnly(copy)) << copy.toStdString();
            }
            caughtSealing += unfinishedBackups(run.path()).isEmpty() ? 0 : 1;
            // The next start.
            BackupFiles::removeStartLeftovers(run.filePath(QStringLiteral("respaldos")), database);
            EXPECT_EQ(plainCopies(run.path()), QStringList());
            EXPECT_EQ(unfinishedBackups(run.path()), QStringList());
            EXPECT_TRUE(QFileInfo::exists(database)) << "the database keeps its name";
            // Opened only after the sweep, in the order of a real start. SQLite's integrity check
            // answers with the single row "ok" when it finds no problem.
            AppDatabase reopened = AppDatabase::open(database);
            EXPECT_EQ(reopened.connection().execAndGet("PRAGMA integrity_check").getString(), "ok");
        }
        // A quarter of 20 is 5, so at least 6 kills must have found a plain copy. With fewer, the
        // checks above would mostly have looked at folders where nothing was going on, and stepMs
        // would no longer suit the speed of the work.
        EXPECT_GT(caughtWorking, killMoments / 4) << work.name;
        // The QByteArray makes this a comparison of text; two plain char pointers would be
        // compared by address. Only "backup" has to be caught with a .part file.
        if (QByteArrayLiteral("backup") == work.name) {
            EXPECT_GT(caughtSealing, 0) << "no kill found a backup being written";
        }
    }
}
