#pragma once

#include <QString>

#include <optional>

// The version the boot frames show: the first three numbers of the host's product version
// ("0.6.1.0" gives "0.6.1"); none when the version has no such start.
std::optional<QString> bootVersionFrom(const QString &productVersion);
