#pragma once

#include "domain/base/timestamp.h"
#include "domain/sale/tax_breakdown.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The stored kinds of cash-journal entries: what put the cash in or took it out.
namespace JournalKind {
inline constexpr char opening[] = "opening";
inline constexpr char balanceForward[] = "balance_forward";
inline constexpr char sale[] = "sale";
inline constexpr char saleVoid[] = "void";
inline constexpr char refund[] = "refund";
inline constexpr char creditPayment[] = "credit_payment";
inline constexpr char movement[] = "movement";
inline constexpr char shortage[] = "shortage";
inline constexpr char movementCancel[] = "movement_cancel";
inline constexpr char shortageCancel[] = "shortage_cancel";
} // namespace JournalKind

// One primary-currency amount that entered (positive) or left (negative) a shift's drawer.
struct JournalEntry
{
    qint64 amount = 0;
    Timestamp at;
    QString kind;
    std::optional<QString> ref;

    bool operator==(const JournalEntry &) const = default;
};

// What one shift sold, for its cut.
struct ShiftSales
{
    // Payment method key → cents, in the order the methods were first seen.
    std::vector<std::pair<QString, qint64>> amountByMethod;
    TaxBreakdown taxBreakdown;
    int saleCount = 0;
};
