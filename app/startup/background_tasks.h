#pragma once

#include "services/optional_startup.h"
#include "services/window_mode.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackupScheduler;
class Clock;
class DataLocation;
class MethodChannel;
class PlatformInfo;
class Register;
class TelemetryService;
class TimerFactory;
class UiStallMonitor;
class UncaughtErrorChannel;
class UpdateService;

// What the background services borrow from the application for the whole run.
struct BackgroundContext
{
    const DataLocation &location;
    // None when the host gives no package information: updates are then off.
    const PlatformInfo *platform;
    const Clock &clock;
    TimerFactory &timers;
    // The host's window channel; none when the host has none.
    MethodChannel *windowChannel = nullptr;
    // Where the host sends errors that escaped an event handler; none when it cannot.
    UncaughtErrorChannel *uncaughtErrors = nullptr;
};

// What the services read from start-up when their task runs.
struct BackgroundHooks
{
    // The open register; none when start-up has not opened one.
    std::function<Register *()> openRegister;
    // The configured server's base address; empty without a server.
    std::function<QString()> serverBase;
    // True while the sale in progress has a line: an update then waits.
    std::function<bool()> saleInProgress;
    // Run by the update installer before the program ends.
    std::function<QCoro::Task<>()> beforeExit;
};

// The services start-up tries once the register is open, none of which may keep the register
// from being used: telemetry first, so that the failures of the later ones are counted, then the
// backups, the stall monitor, then the update service on its schedule. Each task's stop ends what it started.
// Once telemetry exists the error hooks count the toolkit's critical messages and errors that
// escaped an event handler; like the stall monitor they stay for the whole run.
class BackgroundServices final
{
public:
    BackgroundServices(BackgroundContext context, BackgroundHooks hooks);
    ~BackgroundServices();
    BackgroundServices(const BackgroundServices &) = delete;
    BackgroundServices &operator=(const BackgroundServices &) = delete;

    // In the order they must run.
    std::vector<OptionalStartupTask> tasks();
    // A failed optional task counts in telemetry once telemetry exists; before that it is lost.
    void reportError(const QString &key, const std::exception_ptr &error);
    // After each full pull, a release check when the update service runs.
    QCoro::Task<> checkForUpdate();

    // The closing backup, when the backups run: the window waits for it before it closes.
    std::function<QCoro::Task<>()> closingBackup() const;

    TelemetryService *telemetry() const { return _telemetry.get(); }
    BackupScheduler *backups() const { return _backups.get(); }
    // Why the backups could not start (a damaged key file): the "Respaldos" page says it.
    const std::optional<QString> &backupsProblem() const { return _backupsProblem; }
    UpdateService *updates() const { return _updates.get(); }
    UiStallMonitor *stallMonitor() const { return _stallMonitor.get(); }
    WindowMode &windowMode() { return _windowMode; }

private:
    QCoro::Task<> startTelemetry();
    QCoro::Task<> startBackups();
    void stopBackups();
    // Stops the scheduler and every use of the register's connection by its backups; the screens
    // may still hold the scheduler.
    void haltBackups();
    QCoro::Task<> startStallMonitor();
    QCoro::Task<> startUpdates();
    void stopTelemetry();
    void stopUpdates();
    void recordError(const QString &code);
    void recordException(const std::exception_ptr &error);

    BackgroundContext _context;
    BackgroundHooks _hooks;
    WindowMode _windowMode;
    std::unique_ptr<TelemetryService> _telemetry;
    std::unique_ptr<BackupScheduler> _backups;
    std::optional<QString> _backupsProblem;
    // Lives as long as the process: a freeze while no register is open is still a freeze.
    std::unique_ptr<UiStallMonitor> _stallMonitor;
    std::unique_ptr<UpdateService> _updates;
    bool _errorHooksInstalled = false;
};
