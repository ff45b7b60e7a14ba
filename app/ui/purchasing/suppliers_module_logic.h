#pragma once

#include "session/purchasing_stores.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// The figures of the purchasing header, read when the frame redraws.
struct PurchasingSummary
{
    int openOrders = 0; // not cancelled and not fully received
    int toOrder = 0;    // products over every group of the shopping list
    qint64 owed = 0;    // balances of the active suppliers, negative ones included
    std::optional<QString> branchName;
};

// One tab of the purchasing module: its stored key, its label and whether it shows a count.
struct PurchasingTab
{
    QString key;
    QString label;
    bool counted = false;
};

// Which tab the purchasing module shows and what its header says.
class SuppliersModuleLogic final
{
public:
    explicit SuppliersModuleLogic(const PurchasingStores &stores);

    static const std::vector<PurchasingTab> &tabs();
    // The tab of the orders screen a key opens (0, 1 or 2), none for the other tabs.
    static std::optional<int> ordersScreenTab(const QString &key);

    const QString &tab() const { return _tab; }
    void selectTab(const QString &key) { _tab = key; }

    PurchasingSummary summary() const;
    // "Sucursal Centro · Por pagar " or "Por pagar ", before the owed amount.
    static QString owedLead(const std::optional<QString> &branchName);

private:
    PurchasingStores _stores;
    QString _tab = QStringLiteral("orders");
};
