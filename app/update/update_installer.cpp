/*
 * Writes a command script next to a downloaded installer, starts it through cmd.exe and then ends
 * the program. install() keeps a fixed order: write the script, start it, await the before-exit
 * hook, call the exit function. A failure in the first two steps throws while the program is still
 * whole; once the script runs there is no way back. Process start, exit and executable path are
 * passed in, and installerForCurrentPlatform() binds them to Qt on Windows.
 */
#include "update_installer.h"

#include "domain/base/user_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace {

const QString scriptName = QStringLiteral("install-update.cmd");
const QString logName = QStringLiteral("install-update.log");

// A folder named "50%" becomes "50%%" in the script, which the console reads back as "50%".
QString escaped(const QString &path)
{
    QString text = path;
    return text.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// The joining separator is a backslash on every platform, also where toNativeSeparators() leaves
// slashes alone.
QString windowsJoin(const QString &folder, const QString &name)
{
    return QDir::toNativeSeparators(folder) + QLatin1Char('\\') + name;
}

} // namespace

QString toString(InstallOutcome outcome)
{
    switch (outcome) {
    case InstallOutcome::started:
        return QStringLiteral("InstallOutcome.started");
    case InstallOutcome::saleInProgress:
        return QStringLiteral("InstallOutcome.saleInProgress");
    case InstallOutcome::notReady:
        return QStringLiteral("InstallOutcome.notReady");
    case InstallOutcome::failed:
        return QStringLiteral("InstallOutcome.failed");
    }
    return {};
}

WindowsUpdateInstaller::WindowsUpdateInstaller(BeforeExit beforeExit, std::function<void()> exit,
                                               StartDetached startDetached, QString executablePath)
    : _beforeExit(std::move(beforeExit))
    , _exit(std::move(exit))
    , _startDetached(std::move(startDetached))
    , _executablePath(std::move(executablePath))
{
}

QString WindowsUpdateInstaller::buildScript(const QString &executablePath, const QString &installerPath,
                                            const QString &logPath)
{
    const QString crlf = QStringLiteral("\r\n");
    // The code page is switched to UTF-8 before any path is read, to match the toUtf8() in
    // install(). Three pings to the loopback address, about a second apart, make a pause of some
    // two seconds. The empty quotes after "start" are its window title; without them the quoted
    // program path would be taken as the title.
    return QStringLiteral("@echo off") + crlf + QStringLiteral("chcp 65001 >nul") + crlf
           + QStringLiteral("ping -n 3 127.0.0.1 >nul") + crlf + QLatin1Char('"') + escaped(installerPath)
           + QStringLiteral("\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /LOG=\"")
           + escaped(logPath) + QLatin1Char('"') + crlf + QStringLiteral("start \"\" \"")
           + escaped(executablePath) + QLatin1Char('"') + crlf;
}

QCoro::Task<> WindowsUpdateInstaller::install(QString installerPath)
{
    const QFileInfo installer(installerPath);
    const QString folder = installer.absolutePath();
    const QString scriptPath = windowsJoin(folder, scriptName);
    const QString script =
        buildScript(QDir::toNativeSeparators(_executablePath),
                    QDir::toNativeSeparators(installer.absoluteFilePath()), windowsJoin(folder, logName));

    QSaveFile file(QDir(folder).filePath(scriptName));
    // The chain stops at the first step that fails. The script gets its final name only in
    // commit(), so cmd.exe cannot be given a half-written one.
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0 || !file.commit()) {
        throw UserError(QStringLiteral("No se pudo preparar el instalador: %1").arg(file.errorString()));
    }
    if (!_startDetached(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), scriptPath})) {
        throw UserError(QStringLiteral("No se pudo abrir el instalador."));
    }
    if (_beforeExit) {
        try {
            co_await _beforeExit();
        } catch (...) {
            // The setup program is already waiting for this program to end: end it anyway.
        }
    }
    // The exit function may return: QCoreApplication::exit() only asks the event loop to end, so
    // the code awaiting install() can still run.
    _exit();
}

std::unique_ptr<WindowsUpdateInstaller>
// NOLINTNEXTLINE(performance-unnecessary-value-param): moved into the installer on Windows, unused elsewhere
installerForCurrentPlatform(WindowsUpdateInstaller::BeforeExit beforeExit)
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsUpdateInstaller>(
        std::move(beforeExit), [] { QCoreApplication::exit(0); },
        [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        },
        QCoreApplication::applicationFilePath());
#else
    Q_UNUSED(beforeExit);
    // A null installer makes UpdateService::isEnabled() false, so start() and checkNow() return at
    // once.
    return nullptr;
#endif
}
