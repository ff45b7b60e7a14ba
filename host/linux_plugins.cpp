#include "linux_plugins.h"

#include <QDesktopServices>
#include <QFileDialog>

#include <sqlite3.h>

namespace {

std::optional<QString> chosen(const QString &path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace

std::optional<QString> LinuxFileSelector::openFile(const QString &title, const QString &filters)
{
    return chosen(QFileDialog::getOpenFileName(nullptr, title, QString(), filters));
}

std::optional<QString> LinuxFileSelector::saveFile(const QString &title, const QString &suggestedName,
                                                   const QString &filters)
{
    return chosen(QFileDialog::getSaveFileName(nullptr, title, suggestedName, filters));
}

std::optional<QString> LinuxFileSelector::pickFolder(const QString &title)
{
    return chosen(QFileDialog::getExistingDirectory(nullptr, title));
}

bool LinuxShare::shareFile(const QString &path, const QString &)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString LinuxSqliteLibraries::libraryVersion()
{
    return QString::fromLatin1(sqlite3_libversion());
}

bool LinuxUrlLauncher::launch(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
