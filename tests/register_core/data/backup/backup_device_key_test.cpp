#include "data/backup/backup_device_key.h"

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

QByteArray keyFileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(BackupDeviceKey, keepsAGoodKeyAndReplacesOneOfTheWrongLength)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("datos/respaldos.llave"));
    const QByteArray made = BackupDeviceKey::loadOrCreate(path);
    ASSERT_EQ(made.size(), 32);
    EXPECT_EQ(keyFileText(path), made.toBase64());
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
    EXPECT_EQ(BackupDeviceKey::loadOrCreate(path), made);

    writeKeyFile(path, "  " + made.toBase64() + "\n");
    EXPECT_EQ(BackupDeviceKey::loadOrCreate(path), made);

    writeKeyFile(path, QByteArray(31, '\x05').toBase64());
    const QByteArray replaced = BackupDeviceKey::loadOrCreate(path);
    EXPECT_EQ(replaced.size(), 32);
    EXPECT_NE(replaced, made);
    EXPECT_EQ(keyFileText(path), replaced.toBase64());
}

TEST(BackupDeviceKey, aKeyFileThatIsNotBase64FailsAndStaysAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("respaldos.llave"));
    writeKeyFile(path, "esto no es base64!!");
    EXPECT_ANY_THROW(BackupDeviceKey::loadOrCreate(path));
    EXPECT_EQ(keyFileText(path), QByteArray("esto no es base64!!"));
}
