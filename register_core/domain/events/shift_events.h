#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "domain/cash/drawer_count.h"
#include "domain/cash/exchange_rate.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

struct Shift;

// The "shift.opened" payload: `exchangeRates` only when the shift has rates, `expectedFloat` only
// when a close left a known drawer balance.
struct ShiftOpened
{
    QString shiftId;
    qint64 openingFloat = 0;
    QString currency;
    QString cashierId;
    QString cashierName;
    std::vector<ExchangeRate> exchangeRates{};
    std::optional<qint64> expectedFloat{};

    static ShiftOpened of(const Shift &shift, const QString &primaryCurrency, std::vector<ExchangeRate> rates,
                          std::optional<qint64> expectedFloat);
    Json toJson() const;
    // Lenient: text trimmed, numbers truncated, a rate that is not an object or names no currency
    // left out.
    static ShiftOpened fromJson(const Json &payload);
};

// The "shift.closed" payload. The totals are the primary currency's, the first count's unless the
// shift's own figures are given.
struct ShiftClosed
{
    QString shiftId;
    std::vector<DrawerCount> counts;
    // The cashier's own words; trimmed, and left out when blank.
    QString note{};
    std::optional<qint64> countedCash{};
    std::optional<qint64> expectedCash{};
    std::optional<qint64> floatLeft{};
    std::optional<QString> cashierId{};
    std::optional<QString> cashierName{};
    // Sentences about the drawer's checks, appended to the note. A note made only of them was
    // added after the other keys, and stays at the end where readers of that form find it.
    QStringList drawerChecks{};
    // Cents staying in each drawer for the next shift, primary first. Written only when given.
    std::vector<std::pair<QString, qint64>> leftInDrawer{};
    // Every rate the shift holds at its close, rates typed after the opening included, so the
    // close tells a rebuild what `shift.opened` could not. Written only when there is one.
    std::vector<CapturedRate> exchangeRates{};

    // Throws ArgumentError without any count.
    static void checkCounts(const std::vector<DrawerCount> &counts);
    Json toJson() const;
};

// A shift close as the stores read it, leniently.
struct ShiftClosedReading
{
    std::optional<QString> shiftId;
    qint64 countedCash = 0;
    qint64 expectedCash = 0;
    std::optional<qint64> floatLeft;
    std::optional<QString> note;
    std::optional<QString> cashierId;
    std::optional<QString> cashierName;
    // Absent for a close recorded before closes carried it.
    std::optional<std::map<QString, qint64>> leftInDrawer;
    // Empty for a close recorded before closes carried them.
    std::vector<CapturedRate> exchangeRates;

    static ShiftClosedReading fromJson(const Json &payload);
    // What the close left in each drawer for the next shift: the drawers it carries, else the float
    // alone in the primary one; none when the close says neither.
    std::optional<std::map<QString, qint64>> drawerLeft(const QString &primaryCurrency) const;
};

// The id of the shift that was open at an instant, if any.
using ShiftLookup = std::function<std::optional<QString>(Timestamp)>;

// Older versions recorded shift closes without the shift's id or without the counted cash as a
// whole number. Completes such a payload in place (a close without counts is left alone); true
// when anything changed. A lookup that finds no shift drops an empty id without counting it as a
// change.
bool repairLegacyShiftClosed(Json &payload, Timestamp occurredAt, const ShiftLookup &shiftAt);

// The counted cash of the primary currency in a list of per-currency counts, truncated to whole
// cents; absent when no count of that currency holds a number.
std::optional<qint64> countedCashFromCounts(const Json &counts);
