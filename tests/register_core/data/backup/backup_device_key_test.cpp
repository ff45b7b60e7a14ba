/*
 * Checks that the device key is made once, stored as base64 text and read back unchanged, and that
 * a key file with other content is refused without being touched. The tests write and read the
 * file directly, so what is on disk is compared as well as what loadOrCreate returns.
 */
#include "data/backup/backup_device_key.h"

#include "domain/base/user_error.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeKeyFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened reads as empty.
QByteArray keyFileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(BackupDeviceKey, makesAKeyOnceAndKeepsIt)
{
    QTemporaryDir dir;
    // The folder "datos" does not exist yet, so loadOrCreate has to make it along with the file.
    const QString path = dir.filePath(QStringLiteral("datos/respaldos.llave"));
    const QByteArray made = BackupDeviceKey::loadOrCreate(path);
    ASSERT_EQ(made.size(), 32);
    EXPECT_EQ(keyFileText(path), made.toBase64());
    // Qt also reports the rights of the current user, which repeat the owner's here, so those bits
    // are masked out. The rest must be exactly the owner's read and write.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
    EXPECT_EQ(BackupDeviceKey::loadOrCreate(path), made);

    // Blanks and a line break around the text must not make the key unreadable.
    writeKeyFile(path, "  " + made.toBase64() + "\n");
    EXPECT_EQ(BackupDeviceKey::loadOrCreate(path), made);
}

// A new key would leave every backup made without a password unopenable: a key file that is not
// the register's is refused with a message and kept for support.
TEST(BackupDeviceKey, aKeyFileThatIsNotA32ByteKeyIsRefusedAndKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("respaldos.llave"));
    // Keys of 31, 32 and 33 bytes all take 44 characters in base64, so the length of the text
    // cannot tell them apart; the decoded size has to be checked.
    const QByteArray rows[] = {QByteArray(31, '\x05').toBase64(), QByteArray(33, '\x05').toBase64(),
                               QByteArray(), QByteArray("esto no es base64!!")};
    for (const QByteArray &text : rows) {
        SCOPED_TRACE(text.toStdString());
        writeKeyFile(path, text);
        try {
            BackupDeviceKey::loadOrCreate(path);
            ADD_FAILURE() << "the key file was taken";
        } catch (const UserError &error) {
            EXPECT_TRUE(error.userMessage().startsWith(QStringLiteral("La llave de los respaldos")))
                << error.userMessage().toStdString();
        }
        EXPECT_EQ(keyFileText(path), text);
    }
}
