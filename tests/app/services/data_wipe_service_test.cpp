/*
 * Runs DataWipeService on a real temporary folder tree and checks what is left on disk and what
 * the report says. The wipe() helper passes an optional stop task to run(), which must end before
 * the first deletion and whose failure cancels the wipe. Deletions go through HeldFiles, which
 * removes for real but can refuse chosen names as if another program had them open. Besides the
 * data folder, the tests cover the older folders under the documents folder.
 */
#include "services/data_wipe_service.h"

#include "domain/base/user_error.h"
#include "services/data_location.h"
#include "support/fixed_platform_folders.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace {

// Creates the missing parent folders too, so a test can plant a nested path in one call.
void plantWipeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The folder is taken by value because a coroutine keeps its parameters in its own frame, while
// the list behind the pointer must outlive the task.
QCoro::Task<> noteWhatIsLeft(QString folder, QStringList *seen)
{
    *seen = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    co_return;
}

QCoro::Task<> failToStop()
{
    // The co_return below is never reached, but it makes this function a coroutine. The error is
    // therefore held in the task and thrown where the task is awaited, not at the call.
    throw UserError(QStringLiteral("no se pudo cerrar"));
    co_return;
}

// Deletes for real, except the entries named as held open by another program.
class HeldFiles final : public WipeFiles
{
public:
    std::optional<QString> remove(const QString &path) override
    {
        removed.append(path);
        // Names are matched without their folder, so a held name is refused wherever it lies. The
        // returned text is the reason for the failure.
        if (held.contains(QFileInfo(path).fileName())) {
            return QStringLiteral("El archivo está abierto en otro programa");
        }
        return real.remove(path);
    }

    QStringList held;
    QStringList removed;
    SystemWipeFiles real;
};

class DataWipeServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // This must be the same folder that location works out from the support path below. It is
        // created here so that tests can plant files before the first wipe.
        data = QDir(root.filePath(QStringLiteral("support/lumaro"))).absolutePath();
        documents = root.filePath(QStringLiteral("Documents"));
        QDir().mkpath(data);
        QDir().mkpath(documents);
    }

    // Each call builds a new service over the same location and files. An empty function means
    // there is nothing to stop first.
    DataWipeReport wipe(std::function<QCoro::Task<>()> before = {})
    {
        DataWipeService service(location, files);
        return waitForTask(service.run(std::move(before)));
    }

    QStringList left() const
    {
        // Hidden brings in dot files such as .oculto, and System brings in links whose target is
        // gone, so leftovers of these kinds show up as well.
        return QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root;
    QString data;
    QString documents;
    // These initialisers call root.filePath(), so root has to be declared before them.
    FixedPlatformFolders folders{root.filePath(QStringLiteral("support")),
                                 root.filePath(QStringLiteral("Documents"))};
    DataLocation location{folders};
    HeldFiles files;
};

TEST_F(DataWipeServiceTest, everythingGoesButWhatIsHeldOpenWhichIsListedByName)
{
    plantWipeFile(data + QStringLiteral("/caja.db"));
    plantWipeFile(data + QStringLiteral("/imagenes/p1/foto.jpg"));
    plantWipeFile(data + QStringLiteral("/respaldos/lumaro-1-auto.lbk"));
    plantWipeFile(data + QStringLiteral("/.oculto"));
    plantWipeFile(data + QStringLiteral("/abierto.log"));
    // One refused file must not stop the rest: the nested folders and the dot file still go, and
    // the report holds a single failure under the bare file name.
    files.held = {QStringLiteral("abierto.log")};

    const DataWipeReport report = wipe();

    EXPECT_EQ(left(), QStringList{QStringLiteral("abierto.log")});
    ASSERT_EQ(report.failures.size(), 1U);
    EXPECT_EQ(report.failures[0].first, QStringLiteral("abierto.log"));
    EXPECT_FALSE(report.ok());
}

TEST_F(DataWipeServiceTest, aLinkGoesAsALinkAndWhatItPointsToStays)
{
    const QString outside = root.filePath(QStringLiteral("fotos-del-dueño"));
    plantWipeFile(outside + QStringLiteral("/boda.jpg"));
    // One link leads to a folder and one to a file. A wipe that walked into fotos would delete
    // boda.jpg outside the data folder, which the last check would show.
    ASSERT_TRUE(QFile::link(outside, data + QStringLiteral("/fotos")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/boda.jpg"), data + QStringLiteral("/boda.jpg")));

    const DataWipeReport report = wipe();

    EXPECT_TRUE(report.ok());
    EXPECT_TRUE(left().isEmpty());
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/boda.jpg")));
}

TEST_F(DataWipeServiceTest, legacyFoldersGoOnlyWhenTheyHoldRegisterData)
{
    struct Row
    {
        const char *name;
        const char *file;
        bool deleted;
    };
    // What the folder contains decides, not its name: caja.db or impresora.json marks it as the
    // register's, while recetas.docx alone does not.
    const Row rows[] = {{"the register's old folder", "caja.db", true},
                        {"an old folder with settings only", "impresora.json", true},
                        {"the user's own folder of that name", "recetas.docx", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString moved = documents + QStringLiteral("/lumaro.migrado");
        // Each row starts from an empty place, so a folder left by an earlier row cannot affect
        // the result.
        QDir(moved).removeRecursively();
        plantWipeFile(moved + QLatin1Char('/') + QLatin1String(row.file));

        const DataWipeReport report = wipe();

        EXPECT_EQ(QFileInfo::exists(moved), !row.deleted);
        // The user's own folder is kept on purpose: that is no failure to report.
        EXPECT_TRUE(report.ok());
    }
}

TEST_F(DataWipeServiceTest, anOldDocumentsFolderIsCarriedOverThenDeletedWithTheRest)
{
    // The folder still has its first name here, so its file is first carried into the data folder.
    // Afterwards the copy, the old name and the .migrado name must all be gone.
    plantWipeFile(documents + QStringLiteral("/lumaro/caja.db"));

    const DataWipeReport report = wipe();

    EXPECT_TRUE(report.ok());
    EXPECT_TRUE(left().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/lumaro")));
    EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/lumaro.migrado")));
}

TEST_F(DataWipeServiceTest, nothingIsDeletedBeforeTheStopEndsNorWhenItFails)
{
    plantWipeFile(data + QStringLiteral("/caja.db"));
    QStringList seenDuringStop;
    // The stop task lists the folder while it runs, and caja.db must still be in it.
    wipe([this, &seenDuringStop] { return noteWhatIsLeft(data, &seenDuringStop); });
    EXPECT_EQ(seenDuringStop, QStringList{QStringLiteral("caja.db")});

    // The first wipe deleted the file, so it is planted again for the failing stop. That error
    // must come out of run() with the file still in place.
    plantWipeFile(data + QStringLiteral("/caja.db"));
    DataWipeService service(location, files);
    EXPECT_THROW(waitForTask(service.run([] { return failToStop(); })), UserError);
    EXPECT_EQ(left(), QStringList{QStringLiteral("caja.db")});
}

} // namespace
