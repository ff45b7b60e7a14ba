#pragma once

#include "domain/base/timestamp.h"

#include <QMetaType>
#include <QString>

#include <optional>

// The outbox as the sync indicator shows it.
struct SyncStatus
{
    qint64 pendingCount = 0;
    // Absent until the first successful sync run.
    std::optional<Timestamp> lastSync;
    qint64 failedCount = 0;

    QString legend() const;
    // Absent while nothing was refused for good.
    std::optional<QString> failureLegend() const;

    bool operator==(const SyncStatus &) const = default;
};

Q_DECLARE_METATYPE(SyncStatus)
