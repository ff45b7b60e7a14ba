/*
 * Reads, orders, prints and hashes three-number versions. Ordering and hashing both use the same
 * three numbers, so equal versions hash alike under one seed.
 */
#include "app_version.h"

#include <QHash>
#include <QRegularExpression>

#include <compare>

std::optional<AppVersion> AppVersion::tryParse(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    // ASCII digits only: other scripts' digits are not version numbers.
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]+)\\.([0-9]+)\\.([0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(*text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // toLongLong() returns 0 on overflow, so only these flags tell an oversized number from a real
    // 0.
    bool okMajor = false;
    bool okMinor = false;
    bool okPatch = false;
    const qint64 major = match.captured(1).toLongLong(&okMajor);
    const qint64 minor = match.captured(2).toLongLong(&okMinor);
    const qint64 patch = match.captured(3).toLongLong(&okPatch);
    if (!okMajor || !okMinor || !okPatch) {
        return std::nullopt; // a number beyond 64 bits
    }
    return AppVersion(major, minor, patch);
}

int AppVersion::compareTo(const AppVersion &other) const
{
    const auto order = *this <=> other;
    // Numbers are compared, not text: 1.10.0 against 1.9.0 gives 1, because 10 is above 9 once the
    // majors tie.
    return std::is_lt(order) ? -1 : (std::is_gt(order) ? 1 : 0);
}

QString AppVersion::toString() const
{
    return QStringLiteral("%1.%2.%3").arg(_major).arg(_minor).arg(_patch);
}

size_t qHash(const AppVersion &version, size_t seed)
{
    return qHashMulti(seed, version.major(), version.minor(), version.patch());
}
