/*
 * Starts and stops the work that runs beside the open register: telemetry, database backups, stall
 * detection and updates. tasks() hands out the start and stop steps, and closingBackup() yields
 * the last backup to run on closing. Stall codes, updater codes and uncaught exceptions end in
 * recordError() and recordException(), which drop them when no telemetry service exists. Backups
 * and telemetry use the register's connection, so both must stop before its database closes.
 */
#include "startup/background_tasks.h"

#include "data/database/app_database.h"
#include "data/database/failure_message.h"
#include "domain/base/errors.h"
#include "services/backup_scheduler.h"
#include "services/ui_stall_monitor.h"
#include "session/register.h"
#include "telemetry/create_telemetry_service.h"
#include "telemetry/error_hooks.h"
#include "telemetry/event_log_activity_source.h"
#include "telemetry/telemetry_service.h"
#include "update/create_update_service.h"
#include "update/update_service.h"

#include <QPointer>
#include <QUrl>

namespace {

// Takes the pointer by value so that the coroutine frame keeps it, and tests it again after the
// first wait, during which the scheduler may have been deleted.
QCoro::Task<> finishClosingBackup(QPointer<BackupScheduler> backups)
{
    if (backups) {
        co_await backups->runOnClose();
    }
    // A backup started elsewhere (the backups screen) copies the database on a worker: the register
    // closes after it.
    if (backups) {
        QCoro::Task<> settling = backups->service().settled();
        co_await std::move(settling);
    }
}

} // namespace

BackgroundServices::BackgroundServices(BackgroundContext context, BackgroundHooks hooks)
    : _context(context)
    , _hooks(std::move(hooks))
    , _windowMode(context.windowChannel)
{
}

BackgroundServices::~BackgroundServices()
{
    if (_errorHooksInstalled) {
        // What the hooks would catch from now on goes to the handlers they found; the message
        // handler must not point into this library once the host unloads it.
        ErrorHooks::uninstall();
    }
    // Telemetry goes last, so a code the updater reports while stopping can still be recorded.
    stopUpdates();
    stopBackups();
    stopTelemetry();
}

// Where a task has both a stop and a halt step, halting leaves the object in place while stopping
// also lets go of it. The stall monitor has only a start step. The lambdas capture this, so the
// tasks must not be run after this object is gone.
std::vector<OptionalStartupTask> BackgroundServices::tasks()
{
    return {
        {QStringLiteral("telemetria"), [this] { return startTelemetry(); }, [this] { stopTelemetry(); }},
        {QStringLiteral("respaldos"), [this] { return startBackups(); }, [this] { stopBackups(); },
         [this] { haltBackups(); }},
        {QStringLiteral("monitor-de-bloqueos"), [this] { return startStallMonitor(); }},
        {QStringLiteral("actualizaciones"), [this] { return startUpdates(); }, [this] { stopUpdates(); },
         [this] { _updates ? _updates->dispose() : void(); }},
    };
}

QCoro::Task<> BackgroundServices::startTelemetry()
{
    Register *reg = _hooks.openRegister ? _hooks.openRegister() : nullptr;
    if (reg == nullptr) {
        // Thrown in a coroutine, this reaches whoever awaits the task, not the plain call.
        throw StateError(QStringLiteral("No hay una caja abierta para contar su actividad."));
    }
    stopTelemetry();
    _telemetry = createTelemetryService(_context.location, _context.platform,
                                        _hooks.serverBase ? _hooks.serverBase() : QString(), _context.clock,
                                        _context.timers);
    _telemetry->setActivitySource(std::make_unique<EventLogActivitySource>(reg->database().connection()));
    _telemetry->start();
    // The hooks stay installed across telemetry restarts and look up _telemetry on each error, so
    // a new service needs no new installation.
    if (!_errorHooksInstalled) {
        ErrorHooks::install(_context.uncaughtErrors,
                            [this](const std::exception_ptr &error) { recordException(error); });
        _errorHooksInstalled = true;
    }
    co_return;
}

void BackgroundServices::stopTelemetry()
{
    if (_telemetry) {
        _telemetry->stop();
        // Its activity source reads the register's database, which closes next.
        _telemetry.reset();
    }
}

QCoro::Task<> BackgroundServices::startBackups()
{
    Register *reg = _hooks.openRegister ? _hooks.openRegister() : nullptr;
    if (reg == nullptr) {
        throw StateError(QStringLiteral("No hay una caja abierta que respaldar."));
    }
    stopBackups();
    try {
        _backups = BackupScheduler::open(reg->database().connection(), _context.location, _context.clock,
                                         _context.timers);
    } catch (const std::exception &error) {
        // The text is kept as well as rethrown; _backups is empty by now, so closingBackup()
        // offers nothing.
        _backupsProblem = failureMessageOf(error);
        throw;
    }
    _backupsProblem.reset();
    _backups->start();
    co_return;
}

void BackgroundServices::stopBackups()
{
    haltBackups();
    _backups.reset();
}

void BackgroundServices::haltBackups()
{
    if (_backups) {
        // The data is wiped next: a backup under way, or its copy to the external folder, writes no
        // file any more.
        _backups->abandon();
        // The register's connection closes next: a copy under way on it is broken off.
        _backups->service().stopUsingConnection();
    }
}

std::function<QCoro::Task<>()> BackgroundServices::closingBackup() const
{
    if (!_backups) {
        return nullptr;
    }
    // Holds a QPointer instead of this, so a call made after the scheduler is gone finishes
    // without a backup.
    return [backups = QPointer<BackupScheduler>(_backups.get())]() -> QCoro::Task<> {
        return finishClosingBackup(backups);
    };
}

QCoro::Task<> BackgroundServices::startStallMonitor()
{
    // Started once and kept: a second call neither replaces the monitor nor restarts its
    // measurement.
    if (!_stallMonitor) {
        _stallMonitor = std::make_unique<UiStallMonitor>([this](const QString &code) { recordError(code); },
                                                         _context.clock, _context.timers);
        _stallMonitor->start();
    }
    co_return;
}

QCoro::Task<> BackgroundServices::startUpdates()
{
    stopUpdates();
    _updates = createUpdateService(
        _hooks.beforeExit, [this](const QString &code) { recordError(code); }, _context.location,
        _context.platform, QUrl(_hooks.serverBase ? _hooks.serverBase() : QString()), _context.clock,
        _context.timers);
    // Set before start(), so the service has the check from the beginning.
    _updates->setSaleInProgressCheck(_hooks.saleInProgress);
    co_await _updates->start();
}

void BackgroundServices::stopUpdates()
{
    if (_updates) {
        _updates->stop();
        _updates->dispose();
        // The installer may be the caller: it goes once the current call has returned.
        _updates.release()->deleteLater();
    }
}

QCoro::Task<> BackgroundServices::checkForUpdate()
{
    if (_updates) {
        co_await _updates->checkNow();
    }
}

void BackgroundServices::reportError(const QString &key, const std::exception_ptr &error)
{
    Q_UNUSED(key);
    recordException(error);
}

void BackgroundServices::recordException(const std::exception_ptr &error)
{
    if (!_telemetry || !error) {
        return;
    }
    try {
        // Rethrowing is the way to get the type back from an exception_ptr; the null test above is
        // needed, since rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const std::exception &known) {
        _telemetry->recordError(known);
    } catch (...) {
        _telemetry->recordError(QStringLiteral("error.unknown"));
    }
}

void BackgroundServices::recordError(const QString &code)
{
    // The stall monitor and the updater can report while no telemetry runs; their codes are then
    // dropped.
    if (_telemetry) {
        _telemetry->recordError(code);
    }
}
