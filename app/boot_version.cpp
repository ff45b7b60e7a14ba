/*
 * Cuts the leading three-number version out of a longer product version with one anchored match:
 * "1.10.3-beta" gives "1.10.3".
 */
#include "boot_version.h"

#include <QRegularExpression>

std::optional<QString> bootVersionFrom(const QString &productVersion)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+\\.\\d+\\.\\d+"));
    const QRegularExpressionMatch match = pattern.match(productVersion);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(0);
}
