#include "data_location.h"

#include "domain/base/user_error.h"
#include "platform/platform_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString folderName = QStringLiteral("lumaro");
const QString movedSuffix = QStringLiteral(".migrado");

} // namespace

DataLocation::DataLocation(const PlatformFolders &folders)
    : _folders(folders)
{
}

QString DataLocation::join(const QString &folder, const QString &name)
{
    const QChar separator = QDir::separator();
    if (folder.endsWith(separator)) {
        return folder + name;
    }
    return folder + separator + name;
}

QString DataLocation::base() const
{
    QString folder = join(_folders.applicationSupport(), folderName);
    QDir dir(folder);
    if (!dir.exists()) {
        if (!QDir().mkpath(folder)) {
            throw UserError(QStringLiteral("No se pudo crear la carpeta de datos %1.").arg(folder));
        }
        // The folder holds the database and the register's credentials: owner only.
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    migrarDesdeDocumentos(folder);
    return folder;
}

QString DataLocation::archivo(const QString &name) const
{
    return join(base(), name);
}

QStringList DataLocation::legacyFolders() const
{
    const QString old = join(_folders.documents(), folderName);
    return {old, old + movedSuffix};
}

// Copies the old folder's files (not its sub-folders) that the data folder does not have yet,
// then sets the old folder aside. Any failure stops quietly and leaves the old folder's name, so
// the next request copies what is still missing.
void DataLocation::migrarDesdeDocumentos(const QString &dataFolder) const
{
    try {
        const QString old = join(_folders.documents(), folderName);
        const QDir oldDir(old);
        if (!oldDir.exists()) {
            return;
        }
        const QFileInfoList files =
            oldDir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo &file : files) {
            const QString target = join(dataFolder, file.fileName());
            if (QFileInfo::exists(target)) {
                continue;
            }
            if (!QFile::copy(file.filePath(), target)) {
                // A partial copy must not pass for a complete file on the next attempt.
                QFile::remove(target);
                return;
            }
        }
        QDir().rename(old, old + movedSuffix);
    } catch (const UserError &) {
        // No Documents folder: nothing to migrate from.
    }
}
