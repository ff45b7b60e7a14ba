#pragma once

#include "data/backup/backup_service.h"
#include "services/backup_settings.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class DataLocation;
class Timer;
class TimerFactory;

namespace SQLite {
class Database;
}

// One backup run of the scheduler; whoever asks while it goes on waits for the same end.
class BackupRun final : public QObject
{
    Q_OBJECT

public:
    bool done = false;
    std::optional<BackupInfo> result;

signals:
    void finished();
};

// The register's automatic backups: one when the newest automatic or closing backup is a day
// old (looked at on start and every hour), one when the program is asked to exit unless one was
// made in the last half hour, each copied to the external folder when it is there. One run at a
// time: a run asked for while another goes on shares it.
class BackupScheduler final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds checkInterval{3600 * 1000};
    static constexpr qint64 maxAgeSeconds = 86400;
    static constexpr qint64 closingAgeSeconds = 30 * 60;
    static inline const QString folderName = QStringLiteral("respaldos");
    static inline const QString keyFileName = QStringLiteral("respaldos.llave");
    static inline const QString settingsFileName = QStringLiteral("ajustes.json");

    BackupScheduler(std::unique_ptr<BackupService> service, QString settingsPath, const Clock &clock,
                    TimerFactory &timers, QObject *parent = nullptr);
    ~BackupScheduler() override;

    // Over the data folder: "respaldos", its "ajustes.json" and the key "respaldos.llave" beside
    // it, made when missing. Throws UserError when the folder or the key cannot be had.
    static std::unique_ptr<BackupScheduler> open(SQLite::Database &connection, const DataLocation &location,
                                                 const Clock &clock, TimerFactory &timers);

    // Starts the hourly check and runs the first one now, without waiting for it.
    void start();
    QCoro::Task<std::optional<BackupInfo>> runIfDue();
    QCoro::Task<std::optional<BackupInfo>> runOnClose();
    void setKeep(int keep);
    void setExternalFolder(std::optional<QString> folder);
    // Stops the timer, and no backup starts any more (not even at exit) until `start`: the
    // database may be about to be replaced or closed. A run under way ends on its own. May be
    // called more than once.
    void dispose();
    // Disposes and stops every backup under way, the copy to the external folder too, each leaving no
    // file: the register's data is about to be wiped. For good.
    void abandon();

    BackupService &service() { return *_service; }
    const BackupSettings &settings() const { return _settings; }
    const std::optional<QString> &lastError() const { return _lastError; }
    bool isRunning() const { return _running != nullptr; }

signals:
    void changed();

private:
    QCoro::Task<std::optional<BackupInfo>> runIfOlderThan(qint64 seconds, BackupReason reason);
    QCoro::Task<std::optional<BackupInfo>> run(BackupReason reason);
    QCoro::Task<> execute(std::shared_ptr<BackupRun> run, BackupReason reason);
    static QCoro::Task<std::optional<BackupInfo>> awaitRun(std::shared_ptr<BackupRun> run);
    QCoro::Task<> copyToExternal(BackupInfo backup);

    std::shared_ptr<BackupService> _service;
    QString _settingsPath;
    BackupSettings _settings;
    const Clock &_clock;
    TimerFactory &_timers;
    std::unique_ptr<Timer> _timer;
    std::shared_ptr<BackupRun> _running;
    // The look at the folder under way: a second ask waits for it, so two asks share one run.
    std::shared_ptr<BackupRun> _checking;
    std::optional<QString> _lastError;
    bool _stopped = false;
};
