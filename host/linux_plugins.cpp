#include "linux_plugins.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>

#include <functional>
#include <sqlite3.h>

namespace {

// Runs a file dialog over the register's window (a window of its own would open behind a
// full-screen register) and gives that window the keyboard back once it closes: without a window
// manager nobody else does, and the keys typed next would reach no window. None when cancelled.
std::optional<QString> overTheWindow(const std::function<QString(QWidget *)> &ask)
{
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QString path = ask(window.data());
    if (window && window->isVisible()) {
        window->activateWindow();
    }
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace

std::optional<QString> LinuxFileSelector::openFile(const QString &title, const QString &filters)
{
    return overTheWindow(
        [&](QWidget *over) { return QFileDialog::getOpenFileName(over, title, QString(), filters); });
}

std::optional<QString> LinuxFileSelector::saveFile(const QString &title, const QString &suggestedName,
                                                   const QString &filters)
{
    return overTheWindow(
        [&](QWidget *over) { return QFileDialog::getSaveFileName(over, title, suggestedName, filters); });
}

std::optional<QString> LinuxFileSelector::pickFolder(const QString &title)
{
    return overTheWindow([&](QWidget *over) { return QFileDialog::getExistingDirectory(over, title); });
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
