#pragma once

#include "domain/base/timestamp.h"

#include <QString>

#include <optional>
#include <vector>

// One cash shift of the register, from its opening float to its cut.
struct Shift
{
    // Rebuilt from the event log after a restore: its cash total is derived, never counted.
    bool recovered = false;
    QString id;
    QString cashierId;
    QString cashierName;
    Timestamp openedAt;
    qint64 openingFloat = 0;
    qint64 cashTotal = 0;
    std::optional<Timestamp> closedAt;
    std::optional<qint64> countedCash;
    std::optional<qint64> expectedCash;

    bool isOpen() const { return !closedAt.has_value(); }
    // An open shift must be cut once more than 18 hours separate its opening from now, and at
    // once when it was recovered.
    bool needsCut(const Timestamp &now) const;
};
