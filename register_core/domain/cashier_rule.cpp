/*
 * Turns a broken cashier rule into an error carrying two texts: a Spanish message handed to
 * UserError and the rule's own name for toString(). Both come from switches over the rule, so a
 * new rule needs a case in each or it takes the text after the switch.
 */
#include "domain/cashier_rule.h"

namespace {

QString messageFor(CashierRule rule)
{
    switch (rule) {
    case CashierRule::pinMustBeFourDigits:
        return QStringLiteral("El PIN son cuatro dígitos.");
    case CashierRule::nameRequired:
        return QStringLiteral("Captura el nombre.");
    // The three owner rules share one message; only the name in toString() tells them apart.
    case CashierRule::ownerCannotBeDeactivated:
    case CashierRule::ownerIsFixed:
    case CashierRule::ownerIsUnique:
        break;
    }
    return QStringLiteral("Al dueño no se le quitan permisos ni se le da de baja.");
}

} // namespace

QString cashierRuleName(CashierRule rule)
{
    switch (rule) {
    case CashierRule::ownerCannotBeDeactivated:
        return QStringLiteral("ownerCannotBeDeactivated");
    case CashierRule::ownerIsFixed:
        return QStringLiteral("ownerIsFixed");
    case CashierRule::ownerIsUnique:
        return QStringLiteral("ownerIsUnique");
    case CashierRule::pinMustBeFourDigits:
        return QStringLiteral("pinMustBeFourDigits");
    case CashierRule::nameRequired:
        break;
    }
    return QStringLiteral("nameRequired");
}

CashierRuleError::CashierRuleError(CashierRule rule)
    : UserError(messageFor(rule))
    , _rule(rule)
{
}

QString CashierRuleError::toString() const
{
    return QStringLiteral("CashierRuleError(%1)").arg(cashierRuleName(_rule));
}
