#pragma once

#include "domain/base/user_error.h"

#include <QString>

// The staff rules the cashier store enforces before it writes anything.
enum class CashierRule {
    ownerCannotBeDeactivated,
    ownerIsFixed,
    ownerIsUnique,
    pinMustBeFourDigits,
    nameRequired,
};

QString cashierRuleName(CashierRule rule);

// A change to a person that breaks one of the staff rules.
class CashierRuleError final : public UserError
{
public:
    explicit CashierRuleError(CashierRule rule);

    CashierRule rule() const { return _rule; }
    QString toString() const;

private:
    CashierRule _rule;
};
