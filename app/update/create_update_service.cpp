/*
 * Gathers the parts of the update service and builds it even when the host gives no usable
 * information. The steps that may fail run first, inside one try block; any standard exception
 * there leads to a fallback with the temporary folder, version 0.0.0 and no installer. The network
 * and log parts are then made in either case.
 */
#include "create_update_service.h"

#include "platform/host_api.h"
#include "services/data_location.h"
#include "update/http_release_source.h"
#include "update/update_downloader.h"
#include "update/update_incident_log.h"

#include <QDir>

std::unique_ptr<UpdateService> createUpdateService(WindowsUpdateInstaller::BeforeExit beforeExit,
                                                   UpdateService::ErrorReporter reportError,
                                                   const DataLocation &location, const PlatformInfo *platform,
                                                   const QUrl &serverBase, const Clock &clock,
                                                   TimerFactory &timers)
{
    UpdateService::Parts parts;
    parts.reportError = std::move(reportError);
    bool located = false;
    try {
        if (platform == nullptr) {
            throw std::runtime_error("no package information");
        }
        const QString versionText = platform->productVersion();
        parts.updatesFolder = DataLocation::join(location.base(), QStringLiteral("updates"));
        // Reached only when both the version text and the folder were obtained. A text that does
        // not parse is no failure here: the folder stays, but installer and platform remain unset.
        located = true;
        if (const std::optional<AppVersion> version = AppVersion::tryParse(versionText)) {
            parts.running = *version;
            parts.installer = installerForCurrentPlatform(std::move(beforeExit));
            if (parts.installer) {
                parts.platform = QStringLiteral("windows");
            }
        }
    } catch (const std::exception &) {
        // Also covers an exception thrown after the flag was set, such as one while making the
        // installer.
        located = false;
    }
    if (!located) {
        parts.updatesFolder = QDir::tempPath();
        parts.running = AppVersion();
        parts.installer.reset();
        parts.platform.reset();
    }
    parts.releases = std::make_unique<HttpReleaseSource>(serverBase, timers);
    parts.downloader = std::make_unique<UpdateDownloader>(timers);
    // Made last, because the log lives in whichever updates folder was settled above.
    parts.incidents = std::make_unique<UpdateIncidentLog>(
        DataLocation::join(parts.updatesFolder, QStringLiteral("update_incidents.log")), clock);
    return std::make_unique<UpdateService>(std::move(parts), timers);
}
