#include "data/backup/backup_service.h"

#include "data/backup/backup_cipher.h"
#include "data/backup/backup_files.h"
#include "support/local_zone.h"
#include "support/sql_scalar.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

const QByteArray serviceDeviceKey(32, '\x33');

struct BackupFolder
{
    BackupFolder()
        : folder(data.dir.filePath(QStringLiteral("respaldos")))
        , service(data.db(), folder, serviceDeviceKey, data.clock)
    {
    }

    BackupInfo create(BackupReason reason, const QString &password = {})
    {
        return waitForTask(service.create(reason, password));
    }

    // Makes a backup an hour after the last one.
    BackupInfo createLater(BackupReason reason)
    {
        data.clock.advanceSeconds(3600);
        return create(reason);
    }

    QStringList names() const
    {
        QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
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

} // namespace

TEST(BackupService, createSealsAConsistentCopyNamedByLocalTimeAndReason)
{
    BackupFolder backups;
    backups.data.record(EventType::saleRecorded, Json::object());
    backups.data.record(EventType::saleRecorded, Json::object());

    const BackupInfo info = backups.create(BackupReason::manual, QStringLiteral("secreto"));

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
    EXPECT_EQ(QFileInfo(info.file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    QFile file(info.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray database =
        BackupCipher::open(file.readAll(), QByteArray(32, '\x01'), QStringLiteral("secreto"));
    const QString copy = backups.data.dir.filePath(QStringLiteral("copia.db"));
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(database);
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
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "createdAt", "reason", "organizationId", "registerId",
                                              "sequence", "receiptCounters", "events", "sales", "products",
                                              "customers"}));
    EXPECT_EQ(meta["reason"], "cierre");
    EXPECT_EQ(meta["events"], 1);
    EXPECT_EQ(meta["sales"], 1);
}

TEST(BackupService, twoBackupsOfOneSecondGetNumberedNames)
{
    BackupFolder backups;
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
    backups.service.setKeep(5);
    const BackupInfo manual = backups.create(BackupReason::manual);
    std::vector<BackupInfo> scheduled;
    for (int index = 0; index < 9; ++index) {
        scheduled.push_back(
            backups.createLater(index % 4 == 3 ? BackupReason::closing : BackupReason::automatic));
    }
    std::vector<BackupInfo> beforeRestore;
    for (int index = 0; index < 4; ++index) {
        beforeRestore.push_back(backups.createLater(BackupReason::beforeRestore));
    }

    QStringList expected{nameOf(manual)};
    for (std::size_t index = 4; index < scheduled.size(); ++index) {
        expected << nameOf(scheduled[index]);
    }
    for (std::size_t index = 1; index < beforeRestore.size(); ++index) {
        expected << nameOf(beforeRestore[index]);
    }
    expected.sort();
    EXPECT_EQ(backups.names(), expected);
}

TEST(BackupService, aKeepCountBelowOneStillKeepsTheNewBackup)
{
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

    QFile::copy(newer.file, backups.folder + QStringLiteral("/copia.LBK"));
    QFile::copy(newer.file, backups.folder + QStringLiteral("/copia.lbk.part"));
    QFile junk(backups.folder + QStringLiteral("/basura.lbk"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no soy un respaldo");
    junk.close();

    const std::vector<BackupInfo> listed = backups.service.list();
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0].file, newer.file);
    EXPECT_EQ(listed[1].reason, BackupReason::manual);
    backups.service.prune();
    EXPECT_TRUE(QFileInfo::exists(junk.fileName()));
}

TEST(BackupService, latestIgnoresManualAndBeforeRestoreBackups)
{
    BackupFolder backups;
    backups.create(BackupReason::manual);
    backups.createLater(BackupReason::beforeRestore);
    EXPECT_FALSE(backups.service.latest().has_value());
    const BackupInfo closing = backups.createLater(BackupReason::closing);
    backups.createLater(BackupReason::manual);
    ASSERT_TRUE(backups.service.latest().has_value());
    EXPECT_EQ(backups.service.latest()->file, closing.file);
}

TEST(BackupService, anUnknownReasonListsAsManual)
{
    BackupFolder backups;
    Json meta = BackupService::describe(backups.data.db(), backups.data.clock.now(), BackupReason::automatic);
    meta["reason"] = "semanal";
    QDir().mkpath(backups.folder);
    QFile file(backups.folder + QStringLiteral("/otro.lbk"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(BackupCipher::seal(serviceDeviceKey, meta, QString(), "db"));
    file.close();
    const std::vector<BackupInfo> listed = backups.service.list();
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].reason, BackupReason::manual);
}

TEST(BackupService, aFolderWithAQuoteStillTakesTheCopy)
{
    LocalZone zone{"America/Mexico_City"};
    TestRegisterDatabase data;
    const QString folder = data.dir.filePath(QStringLiteral("respaldos de O'Hara"));
    BackupService service(data.db(), folder, serviceDeviceKey, data.clock);
    const BackupInfo info = waitForTask(service.create(BackupReason::manual));
    EXPECT_TRUE(info.file.startsWith(folder));
    EXPECT_EQ(BackupFiles::sqlString(QStringLiteral("a'b''c")), QStringLiteral("'a''b''''c'"));
}

TEST(BackupService, copyToReplacesAFileOfTheSameNameThroughAPart)
{
    BackupFolder backups;
    const BackupInfo info = backups.create(BackupReason::automatic);
    const QString usb = backups.data.dir.filePath(QStringLiteral("usb"));
    QDir().mkpath(usb);
    QFile stale(usb + QLatin1Char('/') + nameOf(info));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("viejo");
    stale.close();
    const QString copy = waitForTask(backups.service.copyTo(info, usb));
    EXPECT_EQ(QFileInfo(copy).size(), info.sizeBytes);
    EXPECT_EQ(QDir(usb).entryList(QDir::Files), QStringList{nameOf(info)});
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
    const Row rows[] = {{"free at once", 0, true, 0},
                        {"free after three waits", 3, true, 3},
                        {"free at the last try", 9, true, 9},
                        {"held for good", 1000, false, 9}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(held);
        QDir().rmdir(held);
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
    EXPECT_FALSE(BackupService::readInfo(other, serviceDeviceKey, [&](auto) { ++waited; }).has_value());
    EXPECT_EQ(waited, 0);
}
