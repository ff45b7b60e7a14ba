#pragma once

#include "data/sync/pull_synchronizer.h"

#include <QWidget>

#include <functional>
#include <optional>

class CardTerminal;
class FileSelectorPlugin;
class MethodChannel;
class ProductImageStore;
struct ShellInputs;
class BackupScheduler;
class StartupState;
class SyncConnectivity;
class UpdateService;
class UrlLauncherPlugin;

// What the open register's screens need of the host and of synchronisation.
struct StartupViewHost
{
    MethodChannel *windowChannel = nullptr;
    // The connectivity watcher while synchronisation runs; none without a server.
    std::function<SyncConnectivity *()> connectivity{};
    // The update service once the background services made it; none while updates are off.
    std::function<UpdateService *()> updates{};
    // The open register's product photo store; none where no store exists.
    std::function<ProductImageStore *()> productPhotos{};
    // The host's file picker; none when the host offers none.
    FileSelectorPlugin *files = nullptr;
    // The register's card terminal; none in a build without one.
    CardTerminal *cardTerminal = nullptr;
    // The host's opener of links and files in other programs; none when the host offers none.
    UrlLauncherPlugin *urlLauncher = nullptr;
    // The progress of the pulls; none without a server.
    PullProgressWatch watchPull{};
    // The backup scheduler once the background services made it; none while backups are off.
    std::function<BackupScheduler *()> backups{};
    // Why the backups could not start; none when they run or have not been tried.
    std::function<std::optional<QString>()> backupsProblem{};
};

// What the shell of the open register is handed: the register, the sale in progress and the
// services start-up owns. Only once start-up has handed the register over.
ShellInputs shellInputsFor(StartupState &state, const StartupViewHost &host);

// The home of the application: the splash while start-up works, the error screen when a stage
// failed, the enrolment on a first run, and the open register once it is handed over.
class StartupView final : public QWidget
{
    Q_OBJECT

public:
    StartupView(StartupState &state, std::optional<QString> bootVersion, QWidget *parent = nullptr,
                StartupViewHost host = {});

    // Starts start-up once the event loop runs, so the splash shows first.
    void start();

private:
    void rebuild();
    QWidget *buildSplash();
    QWidget *buildError();
    // What can mend a database that no longer opens: a local backup in its place.
    QWidget *buildRecoveryButtons();
    QWidget *buildEnrolment();
    QWidget *buildShell();
    QWidget *buildKiosk();

    StartupState &_state;
    std::optional<QString> _bootVersion;
    StartupViewHost _host;
    QWidget *_current = nullptr;
    // The kind of page standing, so a change of start-up's state that leaves the register open
    // never rebuilds the shell (and with it the sale in progress on screen).
    std::optional<int> _currentKind;
};
