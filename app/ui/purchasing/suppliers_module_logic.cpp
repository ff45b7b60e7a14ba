/*
 * Keeps the key of the purchasing tab on show and works out the figures of the module's header.
 * The tab table fixes the order and the stored keys, and ordersScreenTab turns three of those keys
 * into pages of the orders screen. The summary is read from the stores afresh on each call and is
 * not kept, so a caller sees a change only by asking again.
 */
#include "ui/purchasing/suppliers_module_logic.h"

#include "data/branches/branch_repository.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"

SuppliersModuleLogic::SuppliersModuleLogic(const PurchasingStores &stores)
    : _stores(stores)
{
}

const std::vector<PurchasingTab> &SuppliersModuleLogic::tabs()
{
    static const std::vector<PurchasingTab> all{
        {QStringLiteral("orders"), QStringLiteral("Pedidos"), true},
        {QStringLiteral("shopping"), QStringLiteral("Por pedir"), true},
        {QStringLiteral("receipts"), QStringLiteral("Recepciones"), false},
        {QStringLiteral("suppliers"), QStringLiteral("Proveedores"), false},
        {QStringLiteral("prices"), QStringLiteral("Precios"), false},
    };
    return all;
}

std::optional<int> SuppliersModuleLogic::ordersScreenTab(const QString &key)
{
    if (key == QLatin1String("orders")) {
        return 0;
    }
    if (key == QLatin1String("shopping")) {
        return 1;
    }
    // The page number is not the tab's position: prices stands fifth in tabs() but opens page 2.
    if (key == QLatin1String("prices")) {
        return 2;
    }
    return std::nullopt;
}

PurchasingSummary SuppliersModuleLogic::summary() const
{
    PurchasingSummary summary;
    for (const PurchaseOrder &order : _stores.orders.list()) {
        // With one cancelled order, one fully received and one still waiting for goods, only the
        // last counts, so openOrders is 1.
        if (order.status != PurchaseOrderStatus::cancelled
            && order.receiptStatus() != ReceiptStatus::received) {
            ++summary.openOrders;
        }
    }
    for (const ShoppingListGroup &group : _stores.orders.shoppingList()) {
        summary.toOrder += int(group.suggestions.size());
    }
    for (const Supplier &supplier : _stores.suppliers.list()) {
        if (supplier.active) {
            summary.owed += supplier.balance;
        }
    }
    // Without a branch the name stays unset, and owedLead then leaves out the "Sucursal" part.
    if (const std::optional<Branch> branch = _stores.branches.mine()) {
        summary.branchName = branch->name;
    }
    return summary;
}

QString SuppliersModuleLogic::owedLead(const std::optional<QString> &branchName)
{
    if (branchName) {
        return QStringLiteral("Sucursal ") + *branchName + QStringLiteral(" · Por pagar ");
    }
    return QStringLiteral("Por pagar ");
}
