/*
 * Runs the life of an update: a check finds a newer release, the download is verified and stored,
 * and the cashier's request or the close of the shift installs it. _state is the single record of
 * where that stands; it is replaced whole through setState(), which also emits the signal. The
 * updates folder holds the installer and a small state file from which restore() rebuilds the
 * ready state after a restart. The coroutines can outlive the service, so they hold a QPointer to
 * it and test that after an await before they touch a member.
 */
#include "update_service.h"

#include "domain/base/json.h"
#include "net/network_errors.h"
#include "net/timer_factory.h"
#include "services/json_file.h"
#include "update/http_release_source.h"
#include "update/update_downloader.h"
#include "update/update_incident_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

constexpr std::chrono::seconds firstCheckDelay{120};
constexpr std::chrono::seconds checkInterval{21600};

const QString installFailedMessage =
    QStringLiteral("No se pudo abrir el instalador. Inténtalo de nuevo o avisa a soporte.");

Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

} // namespace

QString toString(UpdatePhase phase)
{
    switch (phase) {
    case UpdatePhase::idle:
        return QStringLiteral("UpdatePhase.idle");
    case UpdatePhase::downloading:
        return QStringLiteral("UpdatePhase.downloading");
    case UpdatePhase::ready:
        return QStringLiteral("UpdatePhase.ready");
    case UpdatePhase::installing:
        return QStringLiteral("UpdatePhase.installing");
    }
    return {};
}

UpdateService::UpdateService(Parts parts, TimerFactory &timers, QObject *parent)
    : QObject(parent)
    , _parts(std::move(parts))
    , _timers(timers)
    , _saleInProgress([] { return false; })
{
}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs their full definitions.
UpdateService::~UpdateService() = default;

void UpdateService::setSaleInProgressCheck(std::function<bool()> check)
{
    // An empty function would throw when called, so it is replaced by one that answers false.
    _saleInProgress = check ? std::move(check) : [] { return false; };
}

bool UpdateService::isEnabled() const
{
    return _parts.installer != nullptr && _parts.platform.has_value();
}

QString UpdateService::fileFor(const ReleaseInfo &release) const
{
    // A version written 1.4.0 gives "lumaro-1.4.0.exe". The prefix must match the pattern in
    // clearDownloads(), or old installers would stay on disk.
    return QDir(_parts.updatesFolder)
        .filePath(QStringLiteral("lumaro-") + release.version.toString() + QLatin1Char('.')
                  + WindowsUpdateInstaller::installerExtension());
}

QString UpdateService::stateFile() const
{
    return QDir(_parts.updatesFolder).filePath(QStringLiteral("update_state.json"));
}

QString UpdateService::keyOf(const ReleaseInfo &release)
{
    // The digest is part of the key, so a release published again under the same version but with
    // another file is not held back by an earlier refusal.
    return release.version.toString() + QLatin1Char(':') + release.sha256;
}

void UpdateService::setState(UpdateState state)
{
    // The state is stored even after dispose(); only the signal is held back.
    _state = std::move(state);
    if (!_disposed) {
        emit stateChanged();
    }
}

void UpdateService::report(const QString &code)
{
    if (!_parts.reportError) {
        return;
    }
    try {
        _parts.reportError(code);
    } catch (...) {
        // The reporter is telemetry; its failure is no failure of the update.
    }
}

QCoro::Task<> UpdateService::start()
{
    if (!isEnabled()) {
        co_return;
    }
    QPointer<UpdateService> alive(this);
    // Awaited before the timers start, so the first check already sees a restored release and need
    // not fetch it again.
    co_await restore();
    if (!alive) {
        co_return;
    }
    startDelayedThenRepeating(
        _timers, _firstCheck, _interval, [this] { checkSafely(); }, firstCheckDelay, checkInterval);
}

void UpdateService::stop()
{
    _firstCheck.reset();
    _interval.reset();
}

void UpdateService::dispose()
{
    stop();
    // Stopping the timers does not end a coroutine that is already suspended. The flag keeps its
    // later setState() calls silent and makes checkNow() refuse new runs.
    _disposed = true;
    disconnect(this, &UpdateService::stateChanged, nullptr, nullptr);
}

QCoro::Task<> UpdateService::restore()
{
    QPointer<UpdateService> alive(this);
    try {
        const std::optional<Json> stored = readJsonFile(stateFile());
        if (!stored) {
            co_return;
        }
        const ReleaseInfo release = ReleaseInfo::fromJson(jsonObject(*stored, "release"));
        const QString file = fileFor(release);
        // A stored release that is not newer than the running version has nothing left to install.
        // One that is newer is hashed again, since the file may have changed while the program was
        // closed.
        if (release.version > _parts.running && QFile::exists(file)) {
            const QString digest = co_await UpdateDownloader::sha256OfFile(file);
            if (!alive) {
                co_return;
            }
            if (digest != release.sha256) {
                const QString kind = QStringLiteral("sha256_mismatch_on_disk");
                co_await integrityIncident(release, kind, file);
                co_return;
            }
            const auto schedule = stored->find("installAtShiftClose");
            UpdateState ready;
            ready.phase = UpdatePhase::ready;
            ready.release = release;
            ready.progress = 1.0;
            ready.mandatory = release.isMandatoryFor(_parts.running);
            // A missing or non-boolean value counts as not scheduled, so a damaged entry cannot
            // start an install at shift close.
            ready.installAtShiftClose =
                schedule != stored->end() && schedule->is_boolean() && schedule->get<bool>();
            setState(ready);
            co_return;
        }
        // Installed already, or its file is gone.
        clearDownloads();
    } catch (const std::exception &) {
        // An unreadable state leaves the service idle and the files for a later look.
    }
}

QCoro::Task<> UpdateService::checkSafely()
{
    try {
        co_await checkNow();
    } catch (...) {
        // A timer's run never ends the program.
    }
}

QCoro::Task<> UpdateService::checkNow()
{
    // _checking stays true across the awaits below, so a call that arrives during a check is
    // dropped, not queued.
    if (!isEnabled() || _checking || _disposed || _state.phase == UpdatePhase::installing) {
        co_return;
    }
    _checking = true;
    // The error handlers go back to this copy, and a new ready state takes its shift-close choice
    // from it.
    const UpdateState before = _state;
    QPointer<UpdateService> alive(this);
    // Declared outside the try because the IntegrityError handler needs the version, address and
    // digest of the offer.
    std::optional<ReleaseInfo> offered;
    try {
        offered = co_await _parts.releases->latest(_parts.running, *_parts.platform);
        if (!alive) {
            co_return;
        }
        if (offered && offered->version > _parts.running) {
            const ReleaseInfo release = *offered;
            // Version and digest must both match. The file is then in place already, and only the
            // mandatory flag can need an update.
            const bool sameReady = _state.phase == UpdatePhase::ready && _state.release
                                   && _state.release->version == release.version
                                   && _state.release->sha256 == release.sha256;
            if (sameReady) {
                const bool mandatory = release.isMandatoryFor(_parts.running);
                if (mandatory != _state.mandatory) {
                    UpdateState next = _state;
                    next.mandatory = mandatory;
                    // A release that has become mandatory loses its earlier dismissal; one that
                    // has become optional keeps the value it had.
                    next.dismissed = mandatory ? false : next.dismissed;
                    setState(next);
                }
            } else if (!_failedReleases.contains(keyOf(release))) {
                const QString target = fileFor(release);
                bool present = false;
                // A complete file can be here without a ready state, for example when the program
                // ended before persist(). A matching digest saves the download; any other content
                // is downloaded again.
                if (QFile::exists(target)) {
                    const QString digest = co_await UpdateDownloader::sha256OfFile(target);
                    if (!alive) {
                        co_return;
                    }
                    present = digest == release.sha256;
                }
                if (!present) {
                    UpdateState downloading = _state;
                    downloading.phase = UpdatePhase::downloading;
                    downloading.progress = 0.0;
                    setState(downloading);
                    // Named: a temporary inside the awaited expression is not safe with this compiler.
                    const std::function<void(double)> onProgress = [alive](double progress) {
                        // Progress can arrive after the service is gone or the phase has moved on;
                        // either way it is ignored.
                        if (alive && alive->_state.phase == UpdatePhase::downloading) {
                            UpdateState next = alive->_state;
                            next.progress = progress;
                            alive->setState(next);
                        }
                    };
                    co_await _parts.downloader->download(release, target, onProgress);
                    if (!alive) {
                        co_return;
                    }
                }
                // Built fresh and not copied from _state, so a dismissal or message that belonged
                // to an older release is not carried over.
                UpdateState ready;
                ready.phase = UpdatePhase::ready;
                ready.release = release;
                ready.progress = 1.0;
                ready.mandatory = release.isMandatoryFor(_parts.running);
                ready.installAtShiftClose = before.installAtShiftClose;
                setState(ready);
                // Stored before the other installers are deleted, so the state file already names
                // the new release if the program ends between the two steps.
                persist();
                clearDownloads(target);
            }
        }
    } catch (const IntegrityError &error) {
        if (!alive) {
            co_return;
        }
        // Later checks in this run skip this version and digest instead of downloading the same
        // bad file every six hours.
        _failedReleases.insert(keyOf(*offered));
        Json fields = Json::object();
        fields["version"] = offered->version.toString().toStdString();
        fields["url"] = offered->url.toString(QUrl::FullyEncoded).toStdString();
        fields["expectedSha256"] = error.expectedSha256().toStdString();
        fields["actualSha256"] = optionalText(error.actualSha256());
        fields["expectedBytes"] = error.expectedBytes();
        fields["actualBytes"] = error.actualBytes();
        _parts.incidents->record(error.kind(), fields);
        report(QStringLiteral("update.") + error.kind());
        setState(before);
    } catch (const NetworkError &) {
        if (!alive) {
            co_return;
        }
        // Offline or the server is down: the next run tries again, nobody needs to know.
        setState(before);
    } catch (const std::exception &) {
        if (!alive) {
            co_return;
        }
        // Other failures, such as a file that cannot be written, are reported but not put in
        // _failedReleases, so the next check tries again.
        report(QStringLiteral("update.check_failed"));
        setState(before);
    }
    // The early returns on a dead pointer skip this line, because the flag is gone with the
    // service.
    _checking = false;
}

void UpdateService::persist()
{
    if (!QDir().mkpath(_parts.updatesFolder)) {
        return;
    }
    // Without a release there is nothing to restore, so the file is removed. Otherwise only the
    // release and the schedule are written: restore() works out the mandatory flag again, and a
    // dismissal does not outlast the program.
    if (!_state.release) {
        QFile::remove(stateFile());
        return;
    }
    Json stored = Json::object();
    stored["release"] = _state.release->toJson();
    stored["installAtShiftClose"] = _state.installAtShiftClose;
    writeJsonFile(stateFile(), stored);
}

void UpdateService::clearDownloads(const std::optional<QString> &keep)
{
    const QDir folder(_parts.updatesFolder);
    if (!folder.exists()) {
        return;
    }
    // The pattern also catches the downloader's leftovers, such as "lumaro-1.4.0.exe.part".
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("lumaro-*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        if (keep && file.absoluteFilePath() == QFileInfo(*keep).absoluteFilePath()) {
            continue;
        }
        // A file that cannot be deleted ends the sweep before the state file is touched, so the
        // next start can look at both again.
        if (!QFile::remove(file.absoluteFilePath())) {
            return;
        }
    }
    if (!keep) {
        QFile::remove(stateFile());
    }
}

// Takes its arguments by value, so the coroutine owns them across its await. The file is hashed
// here for the log and must therefore still exist; clearDownloads() comes after the record.
QCoro::Task<> UpdateService::integrityIncident(ReleaseInfo release, QString kind, QString file)
{
    QPointer<UpdateService> alive(this);
    _failedReleases.insert(keyOf(release));
    std::optional<QString> actual;
    if (QFile::exists(file)) {
        try {
            // A file that is missing or unreadable is logged with a null digest.
            actual = co_await UpdateDownloader::sha256OfFile(file);
        } catch (const std::exception &) {
            actual.reset();
        }
        if (!alive) {
            co_return;
        }
    }
    Json fields = Json::object();
    fields["version"] = release.version.toString().toStdString();
    fields["expectedSha256"] = release.sha256.toStdString();
    fields["actualSha256"] = optionalText(actual);
    _parts.incidents->record(kind, fields);
    // The reported code is the same for each kind of mismatch; the log line holds the exact kind.
    report(QStringLiteral("update.sha256_mismatch"));
    clearDownloads();
    setState(UpdateState{});
}

QCoro::Task<InstallOutcome> UpdateService::installNow()
{
    if (_state.phase != UpdatePhase::ready || !_state.release) {
        co_return InstallOutcome::notReady;
    }
    try {
        // Inside the try, so a check that throws refuses the install with "failed" instead of
        // letting it go ahead.
        if (_saleInProgress()) {
            co_return InstallOutcome::saleInProgress;
        }
        co_return co_await install();
    } catch (const std::exception &) {
        co_return InstallOutcome::failed;
    }
}

QCoro::Task<std::optional<InstallOutcome>> UpdateService::onShiftClosed()
{
    if (!_state.installAtShiftClose || _state.phase != UpdatePhase::ready) {
        co_return std::nullopt;
    }
    try {
        // An open sale leaves the schedule in place, so a later shift close can still install.
        if (_saleInProgress()) {
            co_return InstallOutcome::saleInProgress;
        }
        UpdateState next = _state;
        // Cleared and stored before the install starts. If the program ends during it, the next
        // run does not find the schedule still set and install again unasked.
        next.installAtShiftClose = false;
        setState(next);
        persist();
        co_return co_await install();
    } catch (const std::exception &) {
        co_return InstallOutcome::failed;
    }
}

QCoro::Task<InstallOutcome> UpdateService::install()
{
    QPointer<UpdateService> alive(this);
    const UpdateState before = _state;
    // Needs a release in the state. Both callers let in only the ready phase, which is set
    // together with a release.
    const ReleaseInfo release = *before.release;
    const QString target = fileFor(release);
    UpdateState installing = before;
    installing.phase = UpdatePhase::installing;
    installing.message.reset();
    // Set before the first await: from here a second installNow() gets notReady and checkNow()
    // returns at once.
    setState(installing);

    // Returns to the state from before the attempt. It writes to the service, so it may be called
    // only while alive is set. With keepSchedule true, an earlier shift-close choice survives;
    // with false it is dropped.
    const auto backToReady = [&](bool keepSchedule, std::optional<QString> message) {
        UpdateState ready = before;
        ready.phase = UpdatePhase::ready;
        ready.installAtShiftClose = keepSchedule && before.installAtShiftClose;
        ready.message = std::move(message);
        setState(ready);
    };

    std::optional<QString> digest;
    if (QFile::exists(target)) {
        try {
            digest = co_await UpdateDownloader::sha256OfFile(target);
        } catch (const std::exception &) {
            if (alive) {
                // Present but unreadable: it may be held open for a moment; let the cashier retry.
                backToReady(true, installFailedMessage);
                report(QStringLiteral("update.install_failed"));
            }
            co_return InstallOutcome::failed;
        }
        if (!alive) {
            co_return InstallOutcome::failed;
        }
    }
    // A missing file leaves digest empty and is handled like a changed one: the release is refused
    // for this run and the downloads are cleared.
    if (!digest || *digest != release.sha256) {
        const QString kind = QStringLiteral("sha256_mismatch_before_install");
        co_await integrityIncident(release, kind, target);
        co_return InstallOutcome::failed;
    }
    if (!_parts.installer) {
        backToReady(true, installFailedMessage);
        co_return InstallOutcome::failed;
    }
    try {
        co_await _parts.installer->install(target);
    } catch (const std::exception &) {
        if (alive) {
            backToReady(true, installFailedMessage);
            report(QStringLiteral("update.install_failed"));
        }
        co_return InstallOutcome::failed;
    }
    if (alive) {
        // Reached when the installer's exit function returns while the program is still closing.
        // The schedule is dropped because the setup has been started.
        backToReady(false, std::nullopt);
    }
    co_return InstallOutcome::started;
}

void UpdateService::scheduleAtShiftClose()
{
    // Only a verified release can be scheduled. A call in another phase changes nothing.
    if (_state.phase != UpdatePhase::ready) {
        return;
    }
    UpdateState next = _state;
    next.installAtShiftClose = true;
    next.message.reset();
    setState(next);
    persist();
}

// Works in any phase. persist() then writes the cleared flag, or removes the state file when there
// is no release.
void UpdateService::cancelSchedule()
{
    UpdateState next = _state;
    next.installAtShiftClose = false;
    setState(next);
    persist();
}

void UpdateService::dismiss()
{
    // A mandatory release cannot be dismissed. For others the dismissal lives only in memory, so
    // no persist() follows.
    if (_state.mandatory) {
        return;
    }
    UpdateState next = _state;
    next.dismissed = true;
    setState(next);
}
