/*
 * Checks where DataLocation puts the data folder and how it takes over files from an older folder
 * under the documents folder. Nearly everything happens inside base(): it creates the new folder,
 * copies the old files that are not there yet, and renames the old folder with the suffix
 * .migrado. A move that could not finish leaves the old name in place, so a later base() on the
 * same object tries again. The fixture supplies both platform paths from a temporary folder.
 */
#include "services/data_location.h"

#include "domain/base/user_error.h"
#include "platform/platform_folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An empty string stands for a platform without that folder and makes the getter throw UserError.
// The strings are public so that a test can change them between two calls of base().
class FakeFolders final : public PlatformFolders
{
public:
    QString applicationSupport() const override
    {
        if (support.isEmpty()) {
            throw UserError(QStringLiteral("sin carpeta"));
        }
        return support;
    }
    QString documents() const override
    {
        if (docs.isEmpty()) {
            throw UserError(QStringLiteral("sin documentos"));
        }
        return docs;
    }

    QString support;
    QString docs;
};

// The parent folder must exist, as QFile does not create it. A failed ASSERT_TRUE leaves only this
// helper, so the calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class DataLocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the documents folder is created. The support path stays missing, so base() has to
        // make every level of it.
        folders.support = root.filePath(QStringLiteral("AppData/Lumaro/Lumaro"));
        folders.docs = root.filePath(QStringLiteral("Documents"));
        QDir().mkpath(folders.docs);
    }

    QString oldFolder() const { return QDir(folders.docs).filePath(QStringLiteral("lumaro")); }
    QString newFolder() const { return QDir(folders.support).filePath(QStringLiteral("lumaro")); }

    QTemporaryDir root;
    FakeFolders folders;
};

} // namespace

TEST_F(DataLocationTest, createsTheFolderOwnerOnlyOnAFreshComputer)
{
    DataLocation location(folders);
    EXPECT_EQ(location.base(), newFolder());
    EXPECT_TRUE(QDir(newFolder()).exists());
    const auto permissions = QFile::permissions(newFolder());
    EXPECT_TRUE(permissions & QFileDevice::ReadOwner);
    // The masked value is true if either bit is set, so read access for the group or for others is
    // enough to fail.
    EXPECT_FALSE(permissions & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    EXPECT_FALSE(QDir(oldFolder() + QStringLiteral(".migrado")).exists());
}

TEST_F(DataLocationTest, copiesOldFilesOnceNeverOverwritingAndLeavesSubfolders)
{
    // Three cases in one folder: caja.db exists on both sides and the new one must win,
    // equipo.json exists only in the old folder and is copied, and imagenes is a subfolder, which
    // stays behind in the renamed folder.
    QDir().mkpath(oldFolder() + QStringLiteral("/imagenes"));
    writeFile(oldFolder() + QStringLiteral("/caja.db"), "old db");
    writeFile(oldFolder() + QStringLiteral("/equipo.json"), "{}");
    writeFile(oldFolder() + QStringLiteral("/imagenes/a.webp"), "img");
    QDir().mkpath(newFolder());
    writeFile(newFolder() + QStringLiteral("/caja.db"), "new db");

    DataLocation location(folders);
    location.base();

    EXPECT_EQ(readFile(newFolder() + QStringLiteral("/caja.db")), "new db");
    EXPECT_EQ(readFile(newFolder() + QStringLiteral("/equipo.json")), "{}");
    EXPECT_FALSE(QDir(newFolder() + QStringLiteral("/imagenes")).exists());
    const QString moved = oldFolder() + QStringLiteral(".migrado");
    EXPECT_TRUE(QFile::exists(moved + QStringLiteral("/imagenes/a.webp")));
    EXPECT_FALSE(QDir(oldFolder()).exists());

    // A second request finds nothing to move.
    location.base();
    EXPECT_TRUE(QDir(moved).exists());
    EXPECT_FALSE(QDir(oldFolder()).exists());
}

TEST_F(DataLocationTest, anUnreadableOldFileStopsTheMoveAndTheNextRequestRetries)
{
    QDir().mkpath(oldFolder());
    writeFile(oldFolder() + QStringLiteral("/a.json"), "a");
    // A link to nothing cannot be read, even by an administrator.
    const QString broken = oldFolder() + QStringLiteral("/b.json");
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("nowhere")), broken));

    DataLocation location(folders);
    // The unreadable file does not make base() throw. The old folder keeps its name, which is what
    // lets the next call find it and finish the move.
    location.base();
    EXPECT_TRUE(QDir(oldFolder()).exists());
    EXPECT_FALSE(QFile::exists(newFolder() + QStringLiteral("/b.json")));

    // The link has to go first: writing through it would create the file it points to and leave
    // b.json a link.
    QFile::remove(broken);
    writeFile(broken, "b");
    location.base();
    EXPECT_EQ(readFile(newFolder() + QStringLiteral("/a.json")), "a");
    EXPECT_EQ(readFile(newFolder() + QStringLiteral("/b.json")), "b");
    EXPECT_FALSE(QDir(oldFolder()).exists());
}

TEST_F(DataLocationTest, namesFilesWithOneSeparator)
{
    DataLocation location(folders);
    const QString sep = QDir::separator();
    EXPECT_EQ(location.archivo(QStringLiteral("caja.db")), newFolder() + sep + QStringLiteral("caja.db"));
    // The folder already ends in a separator, so join() must not add a second one, whereas
    // archivo() above needs one added.
    EXPECT_EQ(DataLocation::join(QStringLiteral("C:") + sep, QStringLiteral("x")),
              QStringLiteral("C:") + sep + "x");
    // Both names are listed, the original one first, even though neither folder exists in this
    // test.
    EXPECT_EQ(location.legacyFolders(), (QStringList{oldFolder(), oldFolder() + QStringLiteral(".migrado")}));
}

TEST_F(DataLocationTest, failsWithAClearMessageWhenThePlatformHasNoFolder)
{
    folders.support.clear();
    DataLocation location(folders);
    EXPECT_THROW(location.base(), UserError);

    // A data folder that cannot be created: a file stands where its parent should be.
    folders.support = root.filePath(QStringLiteral("blocked"));
    writeFile(folders.support, "x");
    // The message is checked as well as the type, so the error is caught by hand, and FAIL()
    // covers the case where nothing is thrown.
    try {
        location.base();
        FAIL() << "expected an error";
    } catch (const UserError &error) {
        EXPECT_TRUE(error.userMessage().startsWith(QStringLiteral("No se pudo crear la carpeta de datos")));
    }
}

TEST_F(DataLocationTest, noDocumentsFolderIsNotAnError)
{
    // documents() now throws, and base() must absorb that and go on without any old files to look
    // for.
    folders.docs.clear();
    DataLocation location(folders);
    EXPECT_EQ(location.base(), newFolder());
}
