#include "services/backup_scheduler.h"

#include "data/backup/backup_device_key.h"
#include "data/backup/backup_files.h"
#include "data/database/failure_message.h"
#include "domain/base/clock.h"
#include "net/timer_factory.h"
#include "services/data_location.h"
#include "services/detached_task.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <qcoro/qcorosignal.h>

Q_LOGGING_CATEGORY(backupLog, "lumaro.backup")

BackupScheduler::BackupScheduler(std::unique_ptr<BackupService> service, QString settingsPath,
                                 const Clock &clock, TimerFactory &timers, QObject *parent)
    : QObject(parent)
    , _service(std::move(service))
    , _settingsPath(std::move(settingsPath))
    , _settings(BackupSettings::read(_settingsPath))
    , _clock(clock)
    , _timers(timers)
{
    _service->setKeep(_settings.keep);
}

BackupScheduler::~BackupScheduler() = default;

std::unique_ptr<BackupScheduler> BackupScheduler::open(SQLite::Database &connection,
                                                       const DataLocation &location, const Clock &clock,
                                                       TimerFactory &timers)
{
    const QString folder = DataLocation::join(location.base(), folderName);
    const QByteArray key = BackupDeviceKey::loadOrCreate(location.archivo(keyFileName));
    return std::make_unique<BackupScheduler>(std::make_unique<BackupService>(connection, folder, key, clock),
                                             DataLocation::join(folder, settingsFileName), clock, timers);
}

void BackupScheduler::start()
{
    _stopped = false;
    _timer = _timers.create([this] { runDetached(runIfDue(), QStringLiteral("respaldo automático")); });
    _timer->start(checkInterval, TimerMode::repeating);
    runDetached(runIfDue(), QStringLiteral("respaldo automático"));
}

void BackupScheduler::dispose()
{
    _stopped = true;
    _timer.reset();
}

void BackupScheduler::abandon()
{
    dispose();
    _service->abandon();
}

QCoro::Task<std::optional<BackupInfo>> BackupScheduler::runIfDue()
{
    return runIfOlderThan(maxAgeSeconds, BackupReason::automatic);
}

QCoro::Task<std::optional<BackupInfo>> BackupScheduler::runOnClose()
{
    return runIfOlderThan(closingAgeSeconds, BackupReason::closing);
}

QCoro::Task<std::optional<BackupInfo>> BackupScheduler::runIfOlderThan(qint64 seconds, BackupReason reason)
{
    if (_stopped) {
        co_return std::nullopt;
    }
    QPointer<BackupScheduler> alive{this};
    // The folder is read off this thread, so a second ask can come while the first still reads it:
    // it waits for that look to end and joins the run it started, never a second backup beside it.
    while (_checking) {
        co_await awaitRun(_checking);
        if (!alive || _stopped) {
            co_return std::nullopt;
        }
    }
    if (_running) {
        co_return co_await awaitRun(_running);
    }
    auto checking = std::make_shared<BackupRun>();
    _checking = checking;
    const auto lookEnded = [&alive, this, &checking] {
        if (alive && _checking == checking) {
            _checking.reset();
        }
        checking->done = true;
        emit checking->finished();
    };
    std::vector<BackupInfo> backups;
    try {
        // On a worker: a backup file another program holds keeps its reader waiting.
        QCoro::Task<std::vector<BackupInfo>> listing = _service->listOffThread();
        backups = co_await std::move(listing);
    } catch (...) {
        lookEnded();
        throw;
    }
    if (!alive || _stopped) {
        lookEnded();
        co_return std::nullopt;
    }
    const Timestamp now = _clock.now();
    for (const BackupInfo &backup : backups) {
        const bool scheduled =
            backup.reason == BackupReason::automatic || backup.reason == BackupReason::closing;
        // A backup dated after now (the clock was set back) must not hold backups off for days.
        if (!scheduled || backup.createdAt.micros() > now.micros()) {
            continue;
        }
        if (now.micros() - backup.createdAt.micros() < seconds * 1'000'000) {
            lookEnded();
            co_return std::nullopt;
        }
        break;
    }
    // `run` sets the run under way before it returns: whoever waited on this look finds it.
    QCoro::Task<std::optional<BackupInfo>> started = run(reason);
    lookEnded();
    co_return co_await std::move(started);
}

QCoro::Task<std::optional<BackupInfo>> BackupScheduler::run(BackupReason reason)
{
    if (_running) {
        return awaitRun(_running);
    }
    // A run that fails before its first wait has ended, and let go of `_running`, by the time
    // `execute` returns.
    auto started = std::make_shared<BackupRun>();
    _running = started;
    runDetached(execute(started, reason), QStringLiteral("respaldo"));
    return awaitRun(started);
}

QCoro::Task<std::optional<BackupInfo>> BackupScheduler::awaitRun(std::shared_ptr<BackupRun> run)
{
    if (!run->done) {
        co_await qCoro(run.get(), &BackupRun::finished);
    }
    // A copy: the task's return would move out of the result that other waiters share.
    std::optional<BackupInfo> result = run->result;
    co_return result;
}

QCoro::Task<> BackupScheduler::execute(std::shared_ptr<BackupRun> run, BackupReason reason)
{
    QPointer<BackupScheduler> alive{this};
    std::shared_ptr<BackupService> service = _service;
    std::optional<QString> error;
    try {
        run->result = co_await service->create(reason);
    } catch (const std::exception &failure) {
        error = failureMessageOf(failure);
    }
    if (alive) {
        if (run->result) {
            _lastError.reset();
            co_await copyToExternal(*run->result);
        } else {
            qCWarning(backupLog) << "backup failed:" << *error;
            _lastError = error;
        }
    }
    if (alive) {
        _running.reset();
        emit changed();
    }
    run->done = true;
    emit run->finished();
}

QCoro::Task<> BackupScheduler::copyToExternal(BackupInfo backup)
{
    if (!_settings.externalFolder || !QDir(*_settings.externalFolder).exists()) {
        co_return;
    }
    const QString folder = *_settings.externalFolder;
    QPointer<BackupScheduler> alive{this};
    std::shared_ptr<BackupService> service = _service;
    const Clock &clock = _clock;
    try {
        co_await service->copyTo(backup, folder);
        BackupService external(service->connection(), folder, service->deviceKey(), clock, service->keep());
        external.pruneOf(backup.registerId);
    } catch (const std::exception &failure) {
        if (alive) {
            qCWarning(backupLog) << "external copy failed:" << failureMessageOf(failure);
            _lastError = failureMessageOf(failure);
        }
    }
}

void BackupScheduler::setKeep(int keep)
{
    // Written first: a choice that could not be saved is not taken either.
    BackupSettings next = _settings;
    next.keep = keep;
    next.write(_settingsPath);
    _settings = std::move(next);
    _service->setKeep(keep);
    _service->prune();
    emit changed();
}

void BackupScheduler::setExternalFolder(std::optional<QString> folder)
{
    BackupSettings next = _settings;
    next.externalFolder = std::move(folder);
    next.write(_settingsPath);
    _settings = std::move(next);
    emit changed();
}
