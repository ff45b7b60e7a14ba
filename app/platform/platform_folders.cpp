/*
 * Asks the toolkit for the user's writable folders and returns them with native separators. An
 * empty answer becomes a UserError whose Spanish message names the folder, so an empty path does
 * not reach the caller.
 */
#include "platform_folders.h"

#include "domain/base/user_error.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString located(QStandardPaths::StandardLocation location, const QString &what)
{
    const QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty()) {
        throw UserError(QStringLiteral("El sistema no indicó la carpeta de %1.").arg(what));
    }
    return QDir::toNativeSeparators(folder);
}

} // namespace

QString SystemPlatformFolders::applicationSupport() const
{
    return located(QStandardPaths::AppDataLocation, QStringLiteral("datos de la aplicación"));
}

QString SystemPlatformFolders::documents() const
{
    return located(QStandardPaths::DocumentsLocation, QStringLiteral("documentos"));
}
