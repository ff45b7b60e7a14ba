#pragma once

#include "update/app_version.h"
#include "update/update_installer.h"
#include "update/update_state.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class HttpReleaseSource;
class Timer;
class TimerFactory;
class UpdateDownloader;
class UpdateIncidentLog;

// Keeps the register up to date without stopping a sale: checks for a newer release two minutes
// after start, every six hours and after each full pull; downloads and verifies it in the
// background, remembers it across restarts and installs it when the cashier says so, now or at
// the close of the shift. A changed installer is never run. Never throws out of its timers.
class UpdateService final : public QObject
{
    Q_OBJECT

public:
    using ErrorReporter = std::function<void(const QString &code)>;

    struct Parts
    {
        AppVersion running;
        QString updatesFolder;
        std::unique_ptr<HttpReleaseSource> releases;
        std::unique_ptr<UpdateDownloader> downloader;
        std::unique_ptr<UpdateIncidentLog> incidents;
        // Updates are off unless both are present.
        std::unique_ptr<WindowsUpdateInstaller> installer;
        std::optional<QString> platform;
        ErrorReporter reportError;
    };

    UpdateService(Parts parts, TimerFactory &timers, QObject *parent = nullptr);
    ~UpdateService() override;

    // Defaults to "never": true while a sale is open refuses to install.
    void setSaleInProgressCheck(std::function<bool()> check);

    bool isEnabled() const;
    const UpdateState &state() const { return _state; }

    // Restores a stored ready release and starts the timers.
    QCoro::Task<> start();
    void stop();
    // Stops for good: no state change is published afterwards.
    void dispose();

    QCoro::Task<> checkNow();
    QCoro::Task<InstallOutcome> installNow();
    // None when nothing was scheduled.
    QCoro::Task<std::optional<InstallOutcome>> onShiftClosed();
    void scheduleAtShiftClose();
    void cancelSchedule();
    void dismiss();

    // The installer file of a release in the updates folder.
    QString fileFor(const ReleaseInfo &release) const;

signals:
    void stateChanged();

private:
    QCoro::Task<> restore();
    QCoro::Task<> checkSafely();
    QCoro::Task<InstallOutcome> install();
    QCoro::Task<> integrityIncident(ReleaseInfo release, QString kind, QString file);
    void setState(UpdateState state);
    void persist();
    void clearDownloads(const std::optional<QString> &keep = std::nullopt);
    void report(const QString &code);
    QString stateFile() const;
    static QString keyOf(const ReleaseInfo &release);

    Parts _parts;
    TimerFactory &_timers;
    std::function<bool()> _saleInProgress;
    UpdateState _state;
    std::unique_ptr<Timer> _firstCheck;
    std::unique_ptr<Timer> _interval;
    bool _checking = false;
    bool _disposed = false;
    QSet<QString> _failedReleases; // refused in this run of the program
};
