/*
 * Keeps the opt-in state in memory and mirrors it in a JSON file. Both load and save pass their
 * result through set, the one place where the two fields change and the signal is emitted. A new
 * object is off until load or save runs, whatever the file holds.
 */
#include "telemetry_settings.h"

#include "domain/base/json.h"
#include "services/json_file.h"

#include <QDateTime>

namespace {

// The local time without a zone: the moment the owner saw on the register's clock.
QString localText(Timestamp time)
{
    return time.toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

TelemetrySettings::TelemetrySettings(QString filePath, QObject *parent)
    : QObject(parent)
    , _filePath(std::move(filePath))
{
}

void TelemetrySettings::load()
{
    bool enabled = false;
    std::optional<Timestamp> enabledAt;
    try {
        if (const std::optional<Json> json = readJsonFile(_filePath)) {
            const std::optional<bool> flag = jsonOptionalBool(*json, "enabled");
            if (const std::optional<QString> at = jsonOptionalString(*json, "enabledAt")) {
                // Text that is not a readable time leaves this empty, and the check below then
                // keeps the setting off even if the flag is true.
                enabledAt = Timestamp::tryParseIso(*at);
            }
            enabled = flag.value_or(false) && enabledAt.has_value();
        }
    } catch (const std::exception &) {
        enabled = false;
    }
    set(enabled, enabled ? enabledAt : std::nullopt);
}

void TelemetrySettings::save(bool enabled, Timestamp now)
{
    std::optional<Timestamp> enabledAt;
    if (enabled) {
        // Switched on at 09:00 and saved as on again at 10:00, it keeps 09:00; after being off it
        // takes the new time.
        enabledAt = _enabled && _enabledAt ? _enabledAt : std::optional(now);
    }
    set(enabled, enabledAt);
    Json json = Json::object();
    json["enabled"] = enabled;
    json["enabledAt"] = enabledAt ? Json(localText(*enabledAt).toStdString()) : Json(nullptr);
    writeJsonFile(_filePath, json);
}

void TelemetrySettings::set(bool enabled, std::optional<Timestamp> enabledAt)
{
    // Compared before the field is overwritten. The signal goes out after both fields are stored,
    // so a listener that reads them back gets the new values.
    const bool changed = enabled != _enabled;
    _enabled = enabled;
    _enabledAt = enabledAt;
    if (changed) {
        emit enabledChanged(enabled);
    }
}
