/*
 * Converts a release manifest between JSON and its struct and holds the rules a manifest must
 * meet. fromJson() checks the fields in a fixed order and stops at the first broken rule, so a
 * returned release has a version, an allowed address, a normalised digest, a positive size and a
 * platform. The address rule is also used on its own by the code that sends requests.
 */
#include "release_info.h"

#include "domain/base/format_error.h"

#include <QRegularExpression>

namespace {

std::optional<QString> optionalText(const Json &map, const char *key)
{
    return jsonOptionalString(map, key);
}

// A JSON integer above zero, or 0 for anything else (a fraction, a text, a missing key).
qint64 positiveInteger(const Json &map, const char *key)
{
    const auto found = map.find(key);
    if (found == map.end() || !found->is_number_integer()) {
        return 0;
    }
    // Non-negative numbers are parsed as unsigned. 9223372036854775808 fits quint64 but not
    // qint64, so it gives 0 instead of wrapping to a negative size.
    if (found->is_number_unsigned()) {
        const quint64 value = found->get<quint64>();
        return value <= static_cast<quint64>(INT64_MAX) ? static_cast<qint64>(value) : 0;
    }
    return std::max<qint64>(found->get<qint64>(), 0);
}

} // namespace

bool ReleaseInfo::isAllowedUrl(const QUrl &url)
{
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme();
    const QString host = url.host();
    if (scheme == QLatin1String("https")) {
        return !host.isEmpty();
    }
    // The host must match whole, so "localhost.example" is refused. QUrl gives an IPv6 host
    // without its brackets, hence the bare "::1".
    return scheme == QLatin1String("http")
           && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost")
               || host == QLatin1String("::1"));
}

ReleaseInfo ReleaseInfo::fromJson(const Json &map)
{
    ReleaseInfo release;

    const std::optional<AppVersion> version = AppVersion::tryParse(optionalText(map, "version"));
    if (!version) {
        throw FormatError(QStringLiteral("manifiesto sin versión válida"));
    }
    release.version = *version;

    // A missing address becomes an empty QUrl, which is not valid and so fails the same check.
    const QUrl url(optionalText(map, "url").value_or(QString()), QUrl::StrictMode);
    if (!isAllowedUrl(url)) {
        throw FormatError(QStringLiteral("el instalador debe servirse por https"));
    }
    release.url = url;

    static const QRegularExpression hexDigest(QStringLiteral("^[0-9a-f]{64}$"));
    // Normalised before the match, so upper-case digits pass. The downloader compares this text
    // exactly with lower-case toHex() output.
    release.sha256 = optionalText(map, "sha256").value_or(QString()).trimmed().toLower();
    if (!hexDigest.match(release.sha256).hasMatch()) {
        throw FormatError(QStringLiteral("sha256 inválido"));
    }

    release.sizeBytes = positiveInteger(map, "sizeBytes");
    if (release.sizeBytes <= 0) {
        throw FormatError(QStringLiteral("tamaño inválido"));
    }

    const std::optional<QString> platform = optionalText(map, "platform");
    if (!platform || platform->isEmpty()) {
        throw FormatError(QStringLiteral("manifiesto sin plataforma"));
    }
    release.platform = *platform;

    release.notes = optionalText(map, "notes").value_or(QString());
    // A missing or unreadable minimum leaves this empty, which makes the release optional.
    release.minSupportedVersion = AppVersion::tryParse(optionalText(map, "minSupportedVersion"));
    return release;
}

Json ReleaseInfo::toJson() const
{
    Json map = Json::object();
    map["platform"] = platform.toStdString();
    map["version"] = version.toString().toStdString();
    map["url"] = url.toString(QUrl::FullyEncoded).toStdString();
    map["sha256"] = sha256.toStdString();
    map["sizeBytes"] = sizeBytes;
    map["notes"] = notes.toStdString();
    if (minSupportedVersion) {
        map["minSupportedVersion"] = minSupportedVersion->toString().toStdString();
    }
    return map;
}

bool ReleaseInfo::isMandatoryFor(const AppVersion &running) const
{
    // Strictly below: with a minimum of 1.4.0, version 1.3.9 must update and 1.4.0 need not.
    return minSupportedVersion && running < *minSupportedVersion;
}
