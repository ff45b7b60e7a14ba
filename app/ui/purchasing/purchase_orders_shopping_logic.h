#pragma once

#include "domain/suppliers/supplier_types.h"

#include <QHash>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

// The "Por pedir" list: the reorder suggestions per supplier and the quantities the cashier changed.
// The list and the stock costs are read once per reload; a step only changes a quantity, so a click
// redraws without asking the stores again.
class ShoppingListLogic final
{
public:
    using CostOf = std::function<qint64(const QString &productId)>;

    void reload(std::vector<ShoppingListGroup> groups, const CostOf &costOf);

    const std::vector<ShoppingListGroup> &groups() const { return _groups; }
    // Every (group, suggestion) pair, group by group.
    const std::vector<std::pair<std::size_t, std::size_t>> &rows() const { return _rows; }
    const SuggestedPurchase &suggestion(std::size_t row) const;
    const ShoppingListGroup &groupOf(std::size_t row) const;

    // The changed quantity, else the suggested one.
    qint64 quantityOf(const SuggestedPurchase &suggestion) const;
    // One more or one less, never below 0.
    void step(const QString &productId, int delta);
    // The stock's unit cost × the quantity.
    qint64 rowCost(std::size_t row) const;
    qint64 groupTotal(std::size_t group) const;
    // The changed quantities of one group's products: the order takes them over the suggested ones.
    QHash<QString, qint64> editedIn(std::size_t group) const;

private:
    std::vector<ShoppingListGroup> _groups;
    std::vector<std::pair<std::size_t, std::size_t>> _rows;
    QHash<QString, qint64> _costs;
    QHash<QString, qint64> _edited;
};
