#include "linux_plugins.h"

#include <QApplication>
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

// The register's window: a dialog of its own would open behind a full-screen register, and once
// closed would hand the keyboard back to no window.
QWidget *over()
{
    return QApplication::activeWindow();
}

} // namespace

std::optional<QString> LinuxFileSelector::openFile(const QString &title, const QString &filters)
{
    return chosen(QFileDialog::getOpenFileName(over(), title, QString(), filters));
}

std::optional<QString> LinuxFileSelector::saveFile(const QString &title, const QString &suggestedName,
                                                   const QString &filters)
{
    return chosen(QFileDialog::getSaveFileName(over(), title, suggestedName, filters));
}

std::optional<QString> LinuxFileSelector::pickFolder(const QString &title)
{
    return chosen(QFileDialog::getExistingDirectory(over(), title));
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
