/*
 * Drives the Windows update installer through injected callbacks, so no console opens and no
 * program ends during the tests. Some tests compare the text of the generated console script;
 * others run the whole install step and check the order of start, hook and exit. Recorder supplies
 * the callbacks and gathers their calls in a single list, which is what makes that order visible.
 */
#include "update/update_installer.h"

#include "domain/base/user_error.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QCoro::Task<> hookThatRecords(std::vector<std::string> *calls)
{
    calls->push_back("hook");
    co_return;
}

// The unreachable co_return makes this function a coroutine, so the exception is kept in the task
// and comes out where the task is awaited, not from the call itself.
QCoro::Task<> hookThatFails(std::vector<std::string> *calls)
{
    calls->push_back("hook");
    throw UserError(QStringLiteral("no se pudo cerrar"));
    co_return;
}

struct Recorder
{
    std::vector<std::string> calls;
    QString program;
    QStringList arguments;
    bool startSucceeds = true;

    // The callbacks capture this, so the Recorder has to outlive the installer and stay at the
    // same address. startSucceeds is read when the start happens, not when the installer is built.
    WindowsUpdateInstaller installer(WindowsUpdateInstaller::BeforeExit hook)
    {
        return WindowsUpdateInstaller(
            std::move(hook), [this] { calls.emplace_back("exit"); },
            [this](const QString &p, const QStringList &a) {
                calls.emplace_back("start");
                program = p;
                arguments = a;
                return startSucceeds;
            },
            QStringLiteral("C:\\Program Files\\Lumaro\\lumaro_app.exe"));
    }
};

} // namespace

TEST(WindowsUpdateInstaller, writesExactlyFiveCrLfLinesKeepingBlanksAndAccents)
{
    const QString script = WindowsUpdateInstaller::buildScript(
        QStringLiteral("C:\\Program Files\\Lumaro\\lumaro_app.exe"),
        QStringLiteral("C:\\Users\\José Núñez\\AppData\\Roaming\\Lumaro\\lumaro\\updates\\lumaro-0.7.0.exe"),
        QStringLiteral(
            "C:\\Users\\José Núñez\\AppData\\Roaming\\Lumaro\\lumaro\\updates\\install-update.log"));
    // chcp 65001 switches the console to UTF-8 before the line with the accented path is read. The
    // empty quotes after start are the window title; without them start would take the quoted
    // program path as the title.
    EXPECT_EQ(script,
              QStringLiteral(
                  "@echo off\r\n"
                  "chcp 65001 >nul\r\n"
                  "ping -n 3 127.0.0.1 >nul\r\n"
                  "\"C:\\Users\\José Núñez\\AppData\\Roaming\\Lumaro\\lumaro\\updates\\lumaro-0.7.0.exe\" "
                  "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS "
                  "/LOG=\"C:\\Users\\José "
                  "Núñez\\AppData\\Roaming\\Lumaro\\lumaro\\updates\\install-update.log\"\r\n"
                  "start \"\" \"C:\\Program Files\\Lumaro\\lumaro_app.exe\"\r\n"));
    EXPECT_EQ(script.count(QStringLiteral("\r\n")), 5);
    EXPECT_TRUE(script.endsWith(QStringLiteral("\r\n")));
}

// In a batch file %TEMP% would expand to a variable's value, while %% yields one literal percent
// sign. The lone sign in 100% is doubled too.
TEST(WindowsUpdateInstaller, doublesPercentSignsSoTheConsoleKeepsThePath)
{
    const QString script =
        WindowsUpdateInstaller::buildScript(QStringLiteral("C:\\100%\\app.exe"),
                                            QStringLiteral("C:\\%TEMP%\\i.exe"), QStringLiteral("C:\\l.log"));
    EXPECT_TRUE(script.contains(QStringLiteral("\"C:\\%%TEMP%%\\i.exe\" /VERYSILENT")));
    EXPECT_TRUE(script.contains(QStringLiteral("start \"\" \"C:\\100%%\\app.exe\"")));
}

TEST(WindowsUpdateInstaller, writesTheScriptStartsItClosesTheRegisterAndEnds)
{
    QTemporaryDir dir;
    const QString installerPath = dir.filePath(QStringLiteral("lumaro-0.7.0.exe"));
    const QString scriptPath = dir.filePath(QStringLiteral("install-update.cmd"));
    // An earlier script lies in the way, so the content check below also shows that install
    // replaces the file and does not append to it.
    QFile stale(scriptPath);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old script");
    stale.close();

    struct Row
    {
        const char *name;
        bool withHook;
        bool hookFails;
        std::vector<std::string> calls;
    };
    // Start comes before the hook, and exit follows even when the hook throws, because the script
    // has been started by then.
    const Row rows[] = {{"with hook", true, false, {"start", "hook", "exit"}},
                        {"failing hook", true, true, {"start", "hook", "exit"}},
                        {"without hook", false, false, {"start", "exit"}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Recorder recorder;
        WindowsUpdateInstaller::BeforeExit hook;
        if (row.withHook) {
            hook = [&recorder, fails = row.hookFails] {
                return fails ? hookThatFails(&recorder.calls) : hookThatRecords(&recorder.calls);
            };
        }
        WindowsUpdateInstaller installer = recorder.installer(hook);
        waitForTask(installer.install(installerPath));

        EXPECT_EQ(recorder.calls, row.calls);
        EXPECT_EQ(recorder.program, QStringLiteral("cmd.exe"));
        // Off Windows toNativeSeparators leaves forward slashes alone, yet the expected paths
        // still join folder and file name with a backslash.
        const QString folder = QDir::toNativeSeparators(dir.path());
        EXPECT_EQ(recorder.arguments,
                  (QStringList{QStringLiteral("/c"), folder + QStringLiteral("\\install-update.cmd")}));
        QFile written(scriptPath);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(
            QString::fromUtf8(written.readAll()),
            WindowsUpdateInstaller::buildScript(QStringLiteral("C:\\Program Files\\Lumaro\\lumaro_app.exe"),
                                                QDir::toNativeSeparators(installerPath),
                                                folder + QStringLiteral("\\install-update.log")));
    }
}

TEST(WindowsUpdateInstaller, aConsoleThatDoesNotStartFailsBeforeTheHook)
{
    QTemporaryDir dir;
    Recorder recorder;
    recorder.startSucceeds = false;
    WindowsUpdateInstaller installer =
        recorder.installer([&recorder] { return hookThatRecords(&recorder.calls); });
    EXPECT_THROW(waitForTask(installer.install(dir.filePath(QStringLiteral("lumaro-0.7.0.exe")))), UserError);
    // A refused start surfaces as a UserError before the hook and the exit, so the running program
    // stays open.
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"start"});

    WindowsUpdateInstaller unwritable = recorder.installer({});
    recorder.calls.clear();
    // The folder "missing" does not exist, so the script cannot be written and the starter is not
    // reached, as the empty list shows.
    EXPECT_THROW(waitForTask(unwritable.install(dir.filePath(QStringLiteral("missing/lumaro-0.7.0.exe")))),
                 UserError);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(WindowsUpdateInstaller, thereIsNoInstallerOffWindows)
{
#ifndef Q_OS_WIN
    EXPECT_EQ(installerForCurrentPlatform({}), nullptr);
#endif
    EXPECT_EQ(toString(InstallOutcome::saleInProgress), QStringLiteral("InstallOutcome.saleInProgress"));
    EXPECT_EQ(WindowsUpdateInstaller::installerExtension(), QStringLiteral("exe"));
}
