/*
 * Flattens the supplier groups into rows and lays the cashier's quantities over the suggested
 * ones. A reload replaces the groups, the rows and the costs together, and later reads work from
 * those copies. Edits are keyed by product id and are not cleared by a reload, so a changed
 * quantity outlives a fresh reading of the list.
 */
#include "ui/purchasing/purchase_orders_shopping_logic.h"

#include <algorithm>

void ShoppingListLogic::reload(std::vector<ShoppingListGroup> groups, const CostOf &costOf)
{
    _groups = std::move(groups);
    _rows.clear();
    _costs.clear();
    for (std::size_t group = 0; group < _groups.size(); ++group) {
        for (std::size_t index = 0; index < _groups[group].suggestions.size(); ++index) {
            // Rows hold positions in _groups, not copies, so they are only valid for the groups
            // they were built from.
            _rows.emplace_back(group, index);
            const QString &productId = _groups[group].suggestions[index].productId;
            // A product listed by two suppliers is costed once.
            if (!_costs.contains(productId)) {
                _costs.insert(productId, costOf ? costOf(productId) : 0);
            }
        }
    }
}

const SuggestedPurchase &ShoppingListLogic::suggestion(std::size_t row) const
{
    const auto &[group, index] = _rows.at(row);
    return _groups.at(group).suggestions.at(index);
}

const ShoppingListGroup &ShoppingListLogic::groupOf(std::size_t row) const
{
    return _groups.at(_rows.at(row).first);
}

qint64 ShoppingListLogic::quantityOf(const SuggestedPurchase &suggestion) const
{
    return _edited.value(suggestion.productId, suggestion.quantity);
}

void ShoppingListLogic::step(const QString &productId, int delta)
{
    for (const ShoppingListGroup &group : _groups) {
        for (const SuggestedPurchase &suggestion : group.suggestions) {
            if (suggestion.productId == productId) {
                // Counts from the quantity now shown: a suggested 5 with a step of -1 stores 4,
                // and a step of -1 at 0 stores 0 again.
                _edited.insert(productId, std::max<qint64>(0, quantityOf(suggestion) + delta));
                return;
            }
        }
    }
}

qint64 ShoppingListLogic::rowCost(std::size_t row) const
{
    const SuggestedPurchase &item = suggestion(row);
    return _costs.value(item.productId, 0) * quantityOf(item);
}

qint64 ShoppingListLogic::groupTotal(std::size_t group) const
{
    qint64 total = 0;
    for (const SuggestedPurchase &item : _groups.at(group).suggestions) {
        total += _costs.value(item.productId, 0) * quantityOf(item);
    }
    return total;
}

QHash<QString, qint64> ShoppingListLogic::editedIn(std::size_t group) const
{
    QHash<QString, qint64> edited;
    for (const SuggestedPurchase &item : _groups.at(group).suggestions) {
        const auto found = _edited.constFind(item.productId);
        // Looks for the entry, not its value, so a quantity edited down to 0 is still reported.
        if (found != _edited.constEnd()) {
            edited.insert(item.productId, *found);
        }
    }
    return edited;
}
