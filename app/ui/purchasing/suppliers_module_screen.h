#pragma once

#include "ui/purchasing/suppliers_module_logic.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class EventLog;
class LTextLabel;
class SSeg;
struct PurchasingSummary;
struct SSegOption;
// Builds the orders screen on one of its tabs: 0 orders, 1 shopping list, 2 prices.
using PurchaseOrdersScreenFactory = std::function<QWidget *(int tab)>;
// Builds the receptions list; it calls `changed` after receptions changed, so the header is read again.
using SupplierReceiptsFactory = std::function<QWidget *(std::function<void()> changed)>;

// The screens of other modules the purchasing frame shows, handed in by the shell. A tab whose
// builder is missing shows an empty body.
struct SuppliersModuleInputs
{
    PurchaseOrdersScreenFactory purchaseOrders{};
    SupplierReceiptsFactory receipts{};
    std::function<QWidget *()> suppliers{};
    // The register's event log: what the tabs record (an order made, sent or received, a delivery,
    // a payment) reads the header's counts and what is owed again, without redrawing the tab.
    EventLog *recorded = nullptr;
};

// The purchasing module: what is owed to suppliers, and five tabs (orders, shopping list,
// receptions, suppliers, prices). Ctrl+PgDn and Ctrl+PgUp step through the tabs.
class SuppliersModuleScreen final : public QWidget
{
    Q_OBJECT

public:
    SuppliersModuleScreen(const PurchasingStores &stores, SuppliersModuleInputs inputs,
                          QWidget *parent = nullptr);

    const SuppliersModuleLogic &logic() const { return _logic; }
    void selectTab(const QString &key);
    // Reads the header's figures again and builds the current tab afresh.
    void redraw();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void keepFocusInside();
    // The header's figures read again after a change, once per turn of the event loop however
    // many events a change recorded.
    void refreshHeaderSoon();
    void refreshHeader();
    QString owedText(const PurchasingSummary &summary) const;
    QList<SSegOption> tabOptions(const PurchasingSummary &summary) const;
    void stepTab(int step);
    QWidget *buildBody();

    const PurchasingStores _stores;
    SuppliersModuleInputs _inputs;
    SuppliersModuleLogic _logic;
    QPointer<QWidget> _module;
    QPointer<LTextLabel> _owed;
    QPointer<SSeg> _tabs;
    bool _headerDue = false;
};
