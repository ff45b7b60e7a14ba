#pragma once

#include "domain/base/json.h"
#include "domain/cash/currency.h"
#include "domain/cash/drawer_count.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The colour role of a breakdown amount.
enum class DrawerLineTone {
    neutral,
    inflow,
    outflow,
};

// One row that explains how a drawer's expected cash came about.
struct DrawerLine
{
    QString label;
    qint64 amount = 0; // negative for money that left the drawer
    DrawerLineTone tone = DrawerLineTone::neutral;
    bool signedAmount = false; // a positive amount shows a leading "+"
};

// One currency's drawer to count at a shift close.
struct DrawerToClose
{
    Currency currency;
    qint64 expectedCash = 0;
    std::vector<DrawerLine> breakdown;
    std::optional<qint64> maxAfterCut;
};

// What a confirmed close hands back to whoever records it.
struct ShiftCloseResult
{
    // Cents staying in each drawer for the next shift, in drawer order.
    std::vector<std::pair<QString, qint64>> leftInDrawer;
    std::vector<DrawerCount> counts;
    QString note; // as typed
    qint64 floatLeft = 0;
    bool print = true;

    // The shift.closed payload; throws ArgumentError without any count.
    Json toPayload(const QString &shiftId) const;
};
