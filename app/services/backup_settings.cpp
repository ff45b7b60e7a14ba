/*
 * Keeps the backup settings as one JSON object; reading falls back to the defaults, while a failed
 * write is thrown to the caller.
 */
#include "services/backup_settings.h"

#include "domain/base/user_error.h"
#include "services/json_file.h"

#include <cmath>

BackupSettings BackupSettings::read(const QString &path)
{
    try {
        const std::optional<Json> json = readJsonFile(path);
        if (!json || !json->is_object()) {
            return {};
        }
        BackupSettings settings;
        const Json keep = json->value("keep", Json(nullptr));
        const Json folder = json->value("externalFolder", Json(nullptr));
        // One value of the wrong type discards both: a keep of "5" as text gives keep 10 and no
        // folder, even if the folder was valid. Null or absent only leaves that field at its
        // default.
        if ((!keep.is_null() && !keep.is_number()) || (!folder.is_null() && !folder.is_string())) {
            return {};
        }
        if (keep.is_number()) {
            // Clamped while still a double, because casting one outside int's range is undefined:
            // 7.9 gives 7, 5e9 gives 1000000.
            const double value = std::trunc(keep.get<double>());
            settings.keep = value > 1e6 ? 1000000 : value < -1e6 ? -1000000 : static_cast<int>(value);
        }
        if (folder.is_string()) {
            settings.externalFolder = QString::fromStdString(folder.get<std::string>());
        }
        return settings;
    } catch (const std::exception &) {
        return {};
    }
}

void BackupSettings::write(const QString &path) const
{
    const Json json{{"keep", keep},
                    {"externalFolder", externalFolder ? Json(externalFolder->toStdString()) : Json(nullptr)}};
    if (!writeJsonFile(path, json)) {
        throw UserError(QStringLiteral("No se pudieron guardar los ajustes de respaldos."));
    }
}
