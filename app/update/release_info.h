#pragma once

#include "domain/base/json.h"
#include "update/app_version.h"

#include <QString>
#include <QUrl>

#include <optional>

// The manifest of a release the server offers: where the installer is, its size and digest.
struct ReleaseInfo
{
    QString platform;
    AppVersion version;
    QUrl url;
    QString sha256; // 64 lower-case hexadecimal digits
    qint64 sizeBytes = 0;
    QString notes;
    std::optional<AppVersion> minSupportedVersion;

    // Throws FormatError with the first rule the map breaks, or TypeError for a key of the
    // wrong JSON type.
    static ReleaseInfo fromJson(const Json &map);
    Json toJson() const;

    // The running version is below the release's minimum.
    bool isMandatoryFor(const AppVersion &running) const;
    // https with a host, or plain http on this computer only.
    static bool isAllowedUrl(const QUrl &url);

    bool operator==(const ReleaseInfo &) const = default;
};
