#include "domain/business/cashier_rule.h"

#include "domain/base/keyed_enum.h"

namespace {

// The three owner rules share one message: to the person at the screen they are one rule.
constexpr const char *ownerMessage = "Al dueño no se le quitan permisos ni se le da de baja.";

// Each rule's name and the message the staff screens show for it.
constexpr KeyedTable<CashierRule, 5> ruleNames{{
    {CashierRule::ownerCannotBeDeactivated, "ownerCannotBeDeactivated", ownerMessage},
    {CashierRule::ownerIsFixed, "ownerIsFixed", ownerMessage},
    {CashierRule::ownerIsUnique, "ownerIsUnique", ownerMessage},
    {CashierRule::pinMustBeFourDigits, "pinMustBeFourDigits", "El PIN son cuatro dígitos."},
    {CashierRule::nameRequired, "nameRequired", "Captura el nombre."},
}};
static_assert(inDeclarationOrder(ruleNames));

} // namespace

QString cashierRuleName(CashierRule rule)
{
    return keyIn(ruleNames, rule);
}

CashierRuleError::CashierRuleError(CashierRule rule)
    : UserError(labelIn(ruleNames, rule))
    , _rule(rule)
{
}

QString CashierRuleError::toString() const
{
    return QStringLiteral("CashierRuleError(%1)").arg(cashierRuleName(_rule));
}
