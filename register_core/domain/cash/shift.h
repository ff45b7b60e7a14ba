#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <QString>

#include <optional>
#include <vector>

class DrawerCount;
struct ExchangeRate;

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

// The shift.closed payload; the first count is the primary currency's. Throws ArgumentError
// without any count.
Json shiftClosedPayload(const std::vector<DrawerCount> &counts, const QString &note, const QString &shiftId);

// The `shift.opened` payload: `exchangeRates` only when the shift has rates, `expectedFloat` only
// when a close left a known drawer balance.
Json shiftOpenedPayload(const Shift &shift, const QString &primaryCurrency,
                        const std::vector<ExchangeRate> &rates, std::optional<qint64> expectedFloat);
