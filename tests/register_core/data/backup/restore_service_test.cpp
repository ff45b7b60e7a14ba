/*
 * Tests the whole way back from a backup, both on a working register and on a broken database
 * file. A scene holds a live register, its backups and a counter in place of the work that must
 * stand still; a test makes a backup, records more, inspects the backup to get a plan, then
 * restores or discards it. The plan names a prepared copy on disk and inspection leaves the other
 * work paused, so a plan has to end in one of those two. Recovery of a broken file takes paths
 * instead and runs without a plan.
 */
#include "data/backup/restore_service.h"

#include "data/backup/backup_service.h"
#include "restore_fixture.h"
#include "support/local_zone.h"
#include "support/sale_payloads.h"
#include "support/statement_log.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Recovery is called with this same key, since it has to open backups that the scene's service
// made with it.
const QByteArray restoreDeviceKey(32, '\x44');

// Counts the calls, so a test can tell two outcomes apart: equal counts mean the other work goes
// on again, while one pause with no resume means that it stays still after the restore has ended.
struct CountingPause final : RestorePause
{
    void pause() override { ++paused; }
    void resume() override { ++resumed; }
    int paused = 0;
    int resumed = 0;
};

// A register with ten events and a backup of them, then five more events: one a sale A-000120.
struct RestoreScene
{
    RestoreScene()
    {
        shop.recordPlain(10);
        RestoreShop::setCounter(shop.live.db(), "A", 80);
    }

    BackupInfo backupNow() { return waitForTask(backups.create(BackupReason::manual)); }

    void recordLater()
    {
        shop.live.clock.advanceSeconds(3600);
        shop.recordPlain(4);
        shop.live.record(EventType::saleRecorded,
                         salePayload("A-000120", Json::array({saleLine("p1", "Pan", 1, 1000)}),
                                     Json::array({salePayment("cash", 1000)}), 1000));
        RestoreShop::setCounter(shop.live.db(), "A", 120);
    }

    QStringList leftovers() const
    {
        // Hidden files are asked for as well, since a temporary file may have a name that starts
        // with a dot.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        return names.filter(QRegularExpression(QStringLiteral("\\.tmp|-wal$|-shm$")));
    }

    // Members are built in this order and destroyed in reverse: the zone is in place before the
    // shop exists, and the restore comes last because it is given the backups, clock, tools and
    // pause from above.
    LocalZone zone{"America/Mexico_City"};
    RestoreShop shop;
    QString folder = shop.live.dir.filePath(QStringLiteral("respaldos"));
    BackupService backups{shop.live.db(), folder, restoreDeviceKey, shop.live.clock};
    CountingPause pause;
    BackupRestore restore{backups, shop.live.clock, shop.tools(), pause};
};

// Gives the column positions as an ORDER BY list, so a table of three columns yields 1, 2, 3. The
// first position is there from the start, as a table has at least one column.
std::string allColumnsOf(SQLite::Database &db, const std::string &table)
{
    SQLite::Statement columns(db, "SELECT COUNT(*) FROM pragma_table_info(?)");
    columns.bind(1, table);
    columns.executeStep();
    std::string order = "1";
    for (int column = 2; column <= columns.getColumn(0).getInt(); ++column) {
        order += ", " + std::to_string(column);
    }
    return order;
}

// Every row of every table, in a stable order: what a failed restore must leave as it was.
std::string everyRowOf(SQLite::Database &db)
{
    std::string rows;
    SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        // Ordered by every column: some tables have no rowid.
        SQLite::Statement read(db, "SELECT * FROM \"" + table + "\" ORDER BY " + allColumnsOf(db, table));
        while (read.executeStep()) {
            rows += table + ":";
            for (int column = 0; column < read.getColumnCount(); ++column) {
                // A null is written out as a word, so a column that turned from null to empty text
                // shows as a change.
                rows += read.getColumn(column).isNull() ? "(null)" : read.getColumn(column).getString();
                rows += '|';
            }
            rows += '\n';
        }
    }
    return rows;
}

// A file that cannot be opened gives a marker instead of no bytes, so a missing file never
// compares equal to an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Damages an index of the file so that only SQLite's own check notices: queries still read.
void breakAnIndexOf(const QString &path)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
    db.exec("CREATE TABLE probe (a, b); CREATE INDEX probe_a ON probe (a); "
            "INSERT INTO probe VALUES (1, 2), (3, 4)");
    // SQLite refuses writes to its schema table unless this is switched on.
    db.exec("PRAGMA writable_schema = ON");
    // The index was built over a and holds 1 and 3, while its definition now names b, whose values
    // are 2 and 4. A connection that reads the schema afresh therefore finds rows without a
    // matching entry.
    db.exec("UPDATE sqlite_master SET sql = 'CREATE INDEX probe_a ON probe (b)' WHERE name = 'probe_a'");
}

// The refusal a task ends with; a task that succeeds fails the test.
template <typename Error, typename Task> std::optional<Error> refusalOf(Task task)
{
    // An exception of another type passes through and fails the test that called.
    try {
        waitForTask(std::move(task));
    } catch (const Error &error) {
        return error;
    }
    ADD_FAILURE() << "no refusal";
    return std::nullopt;
}

template <typename Task> QString messageOfFailure(Task task)
{
    const std::optional<UserError> refusal = refusalOf<UserError>(std::move(task));
    return refusal ? refusal->userMessage() : QString();
}

// The value returned without a refusal cannot hide anything: refusalOf has already recorded a
// failure, so even a test that expects notABackup does not pass.
template <typename Task> BackupFailure failureOf(Task task)
{
    const std::optional<BackupException> refusal = refusalOf<BackupException>(std::move(task));
    return refusal ? refusal->failure() : BackupFailure::notABackup;
}

} // namespace

TEST(BackupRestore, bringsTheBackupBackWithEverythingRecordedSinceAndKeepsTheOthersPausedToTheEnd)
{
    RestoreScene scene;
    const BackupInfo backup = scene.backupNow();
    scene.recordLater();

    const RestorePlan plan = waitForTask(scene.restore.inspect(backup.file));
    EXPECT_EQ(plan.newerEvents, 5);
    EXPECT_FALSE(plan.hasOpenShift);
    EXPECT_TRUE(plan.sameRegister);
    // Inspection is what pauses the other work, and the plan in hand keeps it paused.
    EXPECT_EQ(scene.pause.paused, 1);

    const RestoreReport report = waitForTask(scene.restore.restore(plan));

    EXPECT_EQ(BackupFiles::lastFolio(report.receiptCounters), QStringLiteral("A-000121"));
    EXPECT_FALSE(report.liveUnreadable);
    EXPECT_TRUE(report.skipped.isEmpty());
    EXPECT_EQ(scene.shop.live.scalar("SELECT COUNT(*) FROM events"), 15);
    EXPECT_EQ(scene.shop.textIn(scene.shop.live.db(), "SELECT token FROM credentials"), "live-token");
    EXPECT_EQ(scene.pause.resumed, 0);
    EXPECT_FALSE(QFileInfo::exists(plan.tempPath));
    EXPECT_EQ(scene.leftovers(), QStringList());
    const std::vector<BackupInfo> all = scene.backups.list();
    // Exactly one backup of the state just before the restore, so there is a way back from it.
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(),
                      [](const BackupInfo &info) { return info.reason == BackupReason::beforeRestore; }),
        1);
}

TEST(BackupRestore, refusalsChangeNothingLeaveNoCopyAndLetTheOthersGoOn)
{
    struct Row
    {
        const char *name;
        BackupFailure failure;
        bool atInspection;
    };
    const Row rows[] = {{"another business", BackupFailure::otherBusiness, true},
                        {"an open shift", BackupFailure::openShift, false},
                        {"a wrong password", BackupFailure::wrongPassword, true},
                        {"not a backup", BackupFailure::notABackup, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RestoreScene scene;
        // The backup carries the credentials that stand when it is made, so they are changed for
        // the backup and put back afterwards; what differs is the backup, not the register.
        if (row.failure == BackupFailure::otherBusiness) {
            RestoreShop::setCredentials(scene.shop.live.db(), "otra", "t", "0");
        }
        QString file = scene.backupNow().file;
        QString password;
        if (row.failure == BackupFailure::otherBusiness) {
            RestoreShop::setCredentials(scene.shop.live.db(), "org", "live-token", "live-cursor");
        } else if (row.failure == BackupFailure::wrongPassword) {
            file = waitForTask(scene.backups.create(BackupReason::manual, QStringLiteral("buena"))).file;
            QFile raw(file);
            ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
            QByteArray bytes = raw.readAll();
            // Only the password can open it, as on another device.
            bytes.replace(QByteArrayLiteral("\"device\""), QByteArrayLiteral("\"devicx\""));
            // Reading left the position at the end of the file. The altered name has the same
            // length as the old one, so writing from the start covers every byte.
            raw.seek(0);
            raw.write(bytes);
            raw.close();
            password = QStringLiteral("mala");
        } else if (row.failure == BackupFailure::notABackup) {
            file = scene.shop.live.dir.filePath(QStringLiteral("otro.lbk"));
            QFile other(file);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write(QByteArray(100, 'x'));
        }
        scene.recordLater();
        // The shift opens after the backup, so it belongs to the live register. Inspection just
        // reports it in the plan; the refusal comes from the restore.
        if (row.failure == BackupFailure::openShift) {
            scene.shop.live.db().exec(
                "INSERT INTO shifts (id, cashier_id, cashier_name, opened_at, opening_float, "
                "cash_total) VALUES ('s1', 'c', 'Ana', '2025-03-07T15:00:00Z', 100, 100)");
        }

        if (row.atInspection) {
            EXPECT_EQ(failureOf(scene.restore.inspect(file, password)), row.failure);
        } else {
            const RestorePlan plan = waitForTask(scene.restore.inspect(file));
            EXPECT_TRUE(plan.hasOpenShift);
            EXPECT_EQ(failureOf(scene.restore.restore(plan)), row.failure);
            EXPECT_FALSE(QFileInfo::exists(plan.tempPath));
        }

        EXPECT_EQ(scene.shop.live.scalar("SELECT COUNT(*) FROM events"), 15);
        EXPECT_EQ(scene.leftovers(), QStringList());
        // Compared with each other and not with a number, so the check holds wherever in the work
        // the refusal came.
        EXPECT_EQ(scene.pause.resumed, scene.pause.paused);
    }
}

TEST(BackupRestore, aDiscardedPlanLeavesNoCopyAndResumesTheOthers)
{
    RestoreScene scene;
    const BackupInfo backup = scene.backupNow();
    const RestorePlan plan = waitForTask(scene.restore.inspect(backup.file));

    scene.restore.discard(plan);

    EXPECT_FALSE(QFileInfo::exists(plan.tempPath));
    EXPECT_EQ(scene.pause.resumed, 1);
    EXPECT_TRUE(BackupRestore::configTravelsAsEvents());
}

TEST(RecoverDatabaseFile, putsTheBackupInPlaceOfABrokenDatabaseAndSetsTheBrokenFilesAside)
{
    struct Row
    {
        const char *name;
        const char *damage;
        bool unreadable;
        qint64 nextA;
        qint64 events;
    };
    // An unreadable database gives neither later events nor a counter, so the ten events of the
    // backup remain and the folio skips ahead: 80 in the backup plus 500 of margin, and the next
    // one is 581. The readable one still has its 15 events and its counter at 120, which gives 121
    // with no margin.
    const Row rows[] = {{"random bytes", "bytes", true, 581, 10},
                        {"no file at all", "missing", true, 581, 10},
                        {"readable with a journal beside it", "readable", false, 121, 15}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RestoreScene scene;
        const BackupInfo backup = scene.backupNow();
        scene.recordLater();
        // Copied after the later events, so whatever can still be read from it holds 15 events.
        const QString broken = scene.shop.copy(QStringLiteral("caja-rota.db"));
        const std::string damage = row.damage;
        if (damage == "bytes") {
            QFile file(broken);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(100, '\x5a'));
        } else if (damage == "missing") {
            QFile::remove(broken);
        } else {
            QFile wal(broken + QStringLiteral("-wal"));
            ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
        }

        const RestoreReport report = waitForTask(BackupRestore::recoverDatabaseFile(
            backup.file, broken, restoreDeviceKey, scene.folder, {}, QStringLiteral("org"),
            scene.shop.live.clock, scene.shop.tools()));

        EXPECT_EQ(report.liveUnreadable, row.unreadable);
        EXPECT_EQ(BackupFiles::lastFolio(report.receiptCounters),
                  QStringLiteral("A-%1").arg(row.nextA, 6, 10, QLatin1Char('0')));
        const QStringList aside = QDir(QFileInfo(broken).absolutePath())
                                      .entryList({QStringLiteral("caja-rota.db*.danada-*")}, QDir::Files);
        // Each file that stood there is set aside under its own name: none when it was missing,
        // the database and its journal when both were there, otherwise the database alone.
        EXPECT_EQ(aside.size(), damage == "missing"    ? 0
                                : damage == "readable" ? 2
                                                       : 1)
            << aside.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(broken + QStringLiteral("-shm")));
        SQLite::Database recovered(broken.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(scene.shop.scalarIn(recovered, "SELECT COUNT(*) FROM events"), row.events);
        EXPECT_EQ(scene.leftovers(), QStringList());
    }
}

TEST(RecoverDatabaseFile, aBackupOfAnotherBusinessIsRefusedAndTheBrokenFileStays)
{
    RestoreScene scene;
    const BackupInfo backup = scene.backupNow();
    const QString broken = scene.shop.copy(QStringLiteral("caja-rota.db"));

    // The caller names the business, since a broken database cannot be relied on to tell it; here
    // the backup belongs to org and does not match.
    EXPECT_EQ(failureOf(BackupRestore::recoverDatabaseFile(backup.file, broken, restoreDeviceKey,
                                                           scene.folder, {}, QStringLiteral("otro-negocio"),
                                                           scene.shop.live.clock, scene.shop.tools())),
              BackupFailure::otherBusiness);
    EXPECT_TRUE(QFileInfo::exists(broken));
    EXPECT_TRUE(
        QDir(scene.shop.live.dir.path()).entryList({QStringLiteral("*.danada-*")}, QDir::Files).isEmpty());
}

TEST(BackupRestore, aFailureBeforeTheCopyKeepsEveryLiveRowAndSaysWhy)
{
    struct Row
    {
        const char *name;
        const char *messageStart;
        const char *messageHas;
        int beforeRestoreBackups;
    };
    const Row rows[] = {
        {"the backups folder is gone: no safety backup", "No se pudo crear la carpeta de respaldos ", "", 0},
        {"the reconciled copy fails its check",
         "La base no pasó la revisión de integridad: ", "index probe_a", 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RestoreScene scene;
        const BackupInfo backup = scene.backupNow();
        scene.recordLater();
        RestorePlan plan = waitForTask(scene.restore.inspect(backup.file));
        if (row.beforeRestoreBackups == 0) {
            // The prepared copy is kept elsewhere; a plain file now stands where the folder was.
            const QString kept = scene.shop.live.dir.filePath(QStringLiteral("preparada.db"));
            ASSERT_TRUE(QFile::rename(plan.tempPath, kept));
            // The plan must follow the file, or the restore would fail for want of its copy and
            // not for want of the folder.
            plan.tempPath = kept;
            ASSERT_TRUE(QDir(scene.folder).removeRecursively());
            QFile standIn(scene.folder);
            // A plain file under this name keeps the folder from being created again.
            ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
        } else {
            // The damage goes into the prepared copy after inspection, so the check during the
            // restore is the one that must find it; by then the safety backup exists, hence the 1
            // in this row.
            breakAnIndexOf(plan.tempPath);
        }
        // Taken after the set-up and just before the restore, so a difference found later is the
        // restore's doing.
        const std::string before = everyRowOf(scene.shop.live.db());

        const QString message = messageOfFailure(scene.restore.restore(plan));

        EXPECT_TRUE(message.startsWith(QString::fromUtf8(row.messageStart))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(row.messageHas))) << message.toStdString();
        EXPECT_EQ(everyRowOf(scene.shop.live.db()), before);
        EXPECT_FALSE(QFileInfo::exists(plan.tempPath));
        EXPECT_EQ(scene.leftovers(), QStringList());
        EXPECT_EQ(scene.pause.resumed, scene.pause.paused);
        const std::vector<BackupInfo> all = scene.backups.list();
        EXPECT_EQ(
            std::count_if(all.begin(), all.end(),
                          [](const BackupInfo &info) { return info.reason == BackupReason::beforeRestore; }),
            row.beforeRestoreBackups);
    }
}

TEST(RecoverDatabaseFile, aMoveThatFailsGivesTheBrokenFilesTheirNamesBackByteForByte)
{
    struct Row
    {
        const char *name;
        // The move to a name starting so (or exactly this name) fails.
        const char *refused;
        bool wholeName;
    };
    // The name of a file set aside goes on after this prefix, so the first row matches by its
    // start. The second must match exactly, because caja-rota.db also begins the names of the
    // files set aside.
    const Row rows[] = {{"the journal cannot be set aside", "caja-rota.db-wal.danada-", false},
                        {"the prepared copy cannot take the database's name", "caja-rota.db", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RestoreScene scene;
        const BackupInfo backup = scene.backupNow();
        scene.recordLater();
        const QString broken = scene.shop.copy(QStringLiteral("caja-rota.db"));
        {
            // The block closes the file, so its 64 bytes are written out before they are read for
            // the comparison.
            QFile wal(broken + QStringLiteral("-wal"));
            ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
            wal.write(QByteArray(64, '\x17'));
        }
        const QByteArray database = bytesOf(broken);
        const QByteArray journal = bytesOf(broken + QStringLiteral("-wal"));
        const QString refused = QString::fromUtf8(row.refused);
        // Stands in for the durable rename and judges by the target name alone. In the second row
        // it would also refuse to give the set-aside database its name back, so the way back
        // cannot depend on this function.
        const BackupFiles::FileMove move = [&refused, &row](const QString &from, const QString &to) {
            const QString name = QFileInfo(to).fileName();
            if (row.wholeName ? name == refused : name.startsWith(refused)) {
                throw UserError(QStringLiteral("No se pudo guardar %1.").arg(name));
            }
            BackupFiles::renameDurably(from, to);
        };

        const QString message = messageOfFailure(BackupRestore::recoverDatabaseFile(
            backup.file, broken, restoreDeviceKey, scene.folder, {}, QStringLiteral("org"),
            scene.shop.live.clock, scene.shop.tools(), move));

        // Both refused names begin like this, so the error of the failed move is what reaches the
        // caller, not one from putting the files back.
        EXPECT_TRUE(message.startsWith(QStringLiteral("No se pudo guardar caja-rota.db")))
            << message.toStdString();
        EXPECT_EQ(bytesOf(broken), database);
        EXPECT_EQ(bytesOf(broken + QStringLiteral("-wal")), journal);
        EXPECT_TRUE(QDir(scene.shop.live.dir.path())
                        .entryList({QStringLiteral("*.danada-*")}, QDir::Files)
                        .isEmpty());
        EXPECT_EQ(scene.leftovers(), QStringList());
    }
}

// Once the copy reached the working database, the register in memory no longer matches it: a
// failure then says so and keeps synchronisation and the scheduler still, for the session to end.
TEST(BackupRestore, aFailureAfterTheCopySaysTheRegisterChangedAndKeepsTheOthersPaused)
{
    RestoreScene scene;
    const BackupInfo backup = scene.backupNow();
    scene.recordLater();
    // The last argument takes the place of the final check on the working database, so the failure
    // falls after the copy has been made.
    BackupRestore failing(
        scene.backups, scene.shop.live.clock, scene.shop.tools(), scene.pause, [](SQLite::Database &) {
            throw BackupException(BackupFailure::damaged, QStringLiteral("La base no pasó la revisión de "
                                                                         "integridad: página 7 dañada"));
        });
    RestorePlan plan = waitForTask(failing.inspect(backup.file));

    // The error has a type of its own, so a caller can tell it from a refusal that changed
    // nothing.
    const std::optional<DatabaseChangedError> refusal =
        refusalOf<DatabaseChangedError>(failing.restore(plan));

    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(
        refusal->userMessage(),
        QStringLiteral("El respaldo ya se copió a la caja, pero la revisión final falló: La base no pasó "
                       "la revisión de integridad: página 7 dañada El respaldo hecho justo antes guarda "
                       "el estado anterior."));
    EXPECT_EQ(scene.pause.paused, 1);
    EXPECT_EQ(scene.pause.resumed, 0);
    EXPECT_EQ(scene.leftovers(), QStringList());
}

// On a whole business's file each of these takes seconds: the inspection's walk of the live log,
// the copy of the reconciled backup over the working database and its check run on workers while the
// interface only waits (the safety backup copies in short steps between the interface's own work),
// and the working database holds the backup with what came after it.
TEST(BackupRestore, theWorkingDatabaseIsCopiedAndCheckedOffTheInterfaceThread)
{
    RestoreScene scene;
    const BackupInfo backup = scene.backupNow();
    scene.recordLater();
    // Attached before the inspection, so that its walk of the log is recorded too.
    StatementLog log(scene.shop.live.db());

    const RestorePlan plan = waitForTask(scene.restore.inspect(backup.file));
    EXPECT_EQ(plan.newerEvents, 5);
    waitForTask(scene.restore.restore(plan));

    // One fragment for each piece of work: the walk of the log, the copy and the check.
    for (const char *work : {"SELECT id FROM", "journal_mode", "integrity_check"}) {
        SCOPED_TRACE(work);
        const std::vector<std::thread::id> threads = log.threadsRunning(work);
        // Without this, a fragment that matched no statement would give a count of zero below and
        // pass.
        ASSERT_FALSE(threads.empty());
        EXPECT_EQ(std::count(threads.begin(), threads.end(), std::this_thread::get_id()), 0);
    }
    EXPECT_EQ(scene.shop.live.scalar("SELECT COUNT(*) FROM events"), 15);
    EXPECT_EQ(scene.pause.resumed, 0);
}

// The live log is walked on a worker while the register stays drawn: a sale the register records
// meanwhile is carried into the restored database before the copy, and a register that never stops
// recording gets a refusal with nothing changed instead of a copy that lost something.
TEST(BackupRestore, whatTheRegisterRecordsWhileTheRestoreWorksIsCarriedOrTheRestoreChangesNothing)
{
    struct Row
    {
        const char *name;
        int salesWhileWorking;
        bool restored;
    };
    // 99 is a limit the restore does not reach: it gives up after four walks, so four sales are
    // made and 15 + 4 = 19 events remain.
    const Row rows[] = {{"one sale as the log is walked", 1, true},
                        {"a sale at every walk of the log", 99, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RestoreScene scene;
        const BackupInfo backup = scene.backupNow();
        scene.recordLater();
        const RestorePlan plan = waitForTask(scene.restore.inspect(backup.file));
        std::vector<RestorePhase> phases;
        int sold = 0;
        const RestoreProgressCallback onProgress = [&](const RestoreProgress &step) {
            // Repeated steps of one phase are folded into one entry, so the first and last entries
            // tell where the work began and ended.
            if (phases.empty() || phases.back() != step.phase) {
                phases.push_back(step.phase);
            }
            // A walk reports done as 0 at its start, so one sale is recorded for each new walk
            // until the row's limit. The first is A-000201, from 200 + 1, and the counter moves
            // with it.
            if (step.phase == RestorePhase::walkingLog && step.done == 0 && sold < row.salesWhileWorking) {
                ++sold;
                scene.shop.live.record(
                    EventType::saleRecorded,
                    salePayload(
                        QStringLiteral("A-%1").arg(200 + sold, 6, 10, QLatin1Char('0')).toUtf8().constData(),
                        Json::array({saleLine("p1", "Pan", 1, 1000)}),
                        Json::array({salePayment("cash", 1000)}), 1000));
                RestoreShop::setCounter(scene.shop.live.db(), "A", 200 + sold);
            }
        };
        if (row.restored) {
            const RestoreReport report = waitForTask(scene.restore.restore(plan, onProgress));
            EXPECT_EQ(scene.shop.live.scalar("SELECT COUNT(*) FROM events"), 16);
            EXPECT_EQ(scene.shop.live.scalar("SELECT COUNT(*) FROM events WHERE json_extract(payload, "
                                             "'$.receiptNumber') = 'A-000201'"),
                      1);
            EXPECT_EQ(BackupFiles::lastFolio(report.receiptCounters), QStringLiteral("A-000202"));
            EXPECT_EQ(phases.front(), RestorePhase::savingBackup);
            EXPECT_EQ(phases.back(), RestorePhase::copying);
            EXPECT_NE(std::find(phases.begin(), phases.end(), RestorePhase::replaying), phases.end());
            EXPECT_NE(std::find(phases.begin(), phases.end(), RestorePhase::checking), phases.end());
            EXPECT_EQ(scene.pause.resumed, 0);
        } else {
            const QString message = messageOfFailure(scene.restore.restore(plan, onProgress));
            EXPECT_EQ(message,
                      QStringLiteral("La caja siguió registrando operaciones mientras se preparaba el "
                                     "respaldo. No se cambió nada; intenta de nuevo."));
            EXPECT_EQ(sold, 4);
            EXPECT_EQ(scene.shop.live.scalar("SELECT COUNT(*) FROM events"), 19);
            // The copy phase was never reached, so the working database has gained the register's
            // own sales and nothing from the backup.
            EXPECT_EQ(std::find(phases.begin(), phases.end(), RestorePhase::copying), phases.end());
            EXPECT_EQ(scene.pause.resumed, scene.pause.paused);
        }
        EXPECT_FALSE(QFileInfo::exists(plan.tempPath));
        EXPECT_EQ(scene.leftovers(), QStringList());
    }
}
