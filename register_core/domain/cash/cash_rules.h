#pragma once

#include "domain/base/json.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The drawer limits of one currency; the empty rule limits nothing.
struct CashLimitRule
{
    std::optional<qint64> maxInDrawer; // above it the register asks for a withdrawal before charging
    std::optional<qint64> maxAfterCut; // what exceeds it is withdrawn at the cut

    bool isEmpty() const { return !maxInDrawer && !maxAfterCut; }

    bool operator==(const CashLimitRule &) const = default;
};

// Limits by currency code, in the order they were entered.
using CashLimitRules = std::vector<std::pair<QString, CashLimitRule>>;

// The business's cash rules: blind cut and per-currency drawer limits.
struct CashRules
{
    bool blindCut = false;
    CashLimitRules limits;

    // Currencies whose rule limits nothing are left out.
    Json toJson() const;
    // Damaged entries are dropped one by one; the rest of the rules survive.
    static CashRules fromJson(const Json &object);

    CashLimitRule limitFor(const QString &currency) const;
    bool hasLimits() const;
};
