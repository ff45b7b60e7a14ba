/*
 * Assembles the telemetry service from its settings, counters path, HTTP sender and version. Each
 * input that may be missing gets a fallback, so a failing data folder or an unknown version does
 * not keep the service from being built.
 */
#include "create_telemetry_service.h"

#include "boot_version.h"
#include "platform/host_api.h"
#include "services/data_location.h"
#include "telemetry/http_telemetry_sender.h"
#include "telemetry/telemetry_service.h"
#include "telemetry/telemetry_settings.h"

#include <QDir>

std::unique_ptr<TelemetryService> createTelemetryService(const DataLocation &location,
                                                         const PlatformInfo *platform,
                                                         const QString &serverBase, const Clock &clock,
                                                         TimerFactory &timers)
{
    QString folder;
    try {
        folder = location.base();
    } catch (const std::exception &) {
        folder = QDir::tempPath();
    }
    QString version = QStringLiteral("0.0.0");
    // Without a platform, or when no version can be taken from its product version, the default
    // above stays.
    if (platform != nullptr) {
        version = bootVersionFrom(platform->productVersion()).value_or(version);
    }
    auto settings = std::make_unique<TelemetrySettings>(
        DataLocation::join(folder, QStringLiteral("telemetry_settings.json")));
    // Loaded before the service takes ownership, since the service asks these settings whether it
    // may count at all.
    settings->load();
    return std::make_unique<TelemetryService>(
        std::move(settings), DataLocation::join(folder, QStringLiteral("telemetry.json")),
        std::make_unique<HttpTelemetrySender>(serverBase, timers), version, clock, timers);
}
