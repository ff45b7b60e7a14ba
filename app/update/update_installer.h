#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// The answer of the update service to a request to install.
enum class InstallOutcome {
    started,        // the setup program was started (the program normally ends first)
    saleInProgress, // refused: a sale is open; nothing changed
    notReady,       // refused: no verified release is ready
    failed          // the installer was missing or changed, or the setup program did not start
};

// "InstallOutcome.started" and so on.
QString toString(InstallOutcome outcome);

// Hands over to the setup program: writes a command script beside the installer that waits for
// this program to end, runs the setup silently with a log and starts the register again; starts
// it detached, lets the register close cleanly and ends the program.
class WindowsUpdateInstaller final
{
public:
    using BeforeExit = std::function<QCoro::Task<>()>;
    using StartDetached = std::function<bool(const QString &program, const QStringList &arguments)>;

    WindowsUpdateInstaller(BeforeExit beforeExit, std::function<void()> exit, StartDetached startDetached,
                           QString executablePath);

    // Throws UserError when the script cannot be written or "cmd.exe" cannot be started; the
    // program then goes on and the before-exit hook has not run.
    QCoro::Task<> install(QString installerPath);

    // The five lines of the script, each ended by CR LF. Paths are used as given; a "%" in them
    // is doubled so that the console does not read it as a variable.
    static QString buildScript(const QString &executablePath, const QString &installerPath,
                               const QString &logPath);

    static QString installerExtension() { return QStringLiteral("exe"); }

private:
    BeforeExit _beforeExit;
    std::function<void()> _exit;
    StartDetached _startDetached;
    QString _executablePath;
};

// The installer of this platform, or none where the register cannot update itself (only the
// Windows build installs updates).
std::unique_ptr<WindowsUpdateInstaller>
installerForCurrentPlatform(WindowsUpdateInstaller::BeforeExit beforeExit);
