/*
 * Copies an action into another group and turns its key label into a sort number.
 */
#include "ui/sale/screen/sale_action.h"

SaleAction SaleAction::inGroup(std::optional<QString> newGroup) const
{
    SaleAction copy = *this;
    copy.group = std::move(newGroup);
    return copy;
}

int keyOrder(const SaleAction &action)
{
    constexpr int noNumber = 99;
    if (!action.keyLabel) {
        return noNumber;
    }
    QString rest = *action.keyLabel;
    const qsizetype f = rest.indexOf(QLatin1Char('F'));
    // Only the first F is dropped: "F9" gives 9, while "Shift+F9" leaves "Shift+9", which does not
    // parse and sorts as 99.
    if (f >= 0) {
        rest.remove(f, 1);
    }
    bool read = false;
    const int number = rest.toInt(&read);
    return read ? number : noNumber;
}
