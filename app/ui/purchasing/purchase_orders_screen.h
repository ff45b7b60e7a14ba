#pragma once

#include "exports/export_document.h"
#include "services/purchase_order_channels.h"
#include "session/purchasing_stores.h"
#include "ui/purchasing/purchase_orders_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FileSelectorPlugin;
class LDataTable;
class LRoute;
class LTextController;
class PurchaseOrderSender;
class QHBoxLayout;
class QVBoxLayout;
struct Supplier;

// What the shell hands the purchase-order tabs; without one, its action does nothing.
struct PurchaseOrdersInputs
{
    // The e-mail sender of the register; none without a server token, and then e-mail is not offered.
    std::function<std::unique_ptr<PurchaseOrderSender>()> emailSender{};
    // Opens WhatsApp links and the printed order's PDF.
    LaunchExternal launch{};
    // Where an order's PDF or spreadsheet is saved.
    FileSelectorPlugin *files = nullptr;
    std::function<ExportBranding()> branding{};
    // Opens the goods reception against the order as a page; `recorded` runs once a delivery was
    // recorded there.
    std::function<void(const Supplier &supplier, const PurchaseOrder &order, std::function<void()> recorded)>
        receive{};
};

// The three tabs of the purchasing module about orders: 0 the orders with their detail and actions,
// 1 "Por pedir", the shopping list by supplier, 2 "Precios", what each product last cost.
class PurchaseOrdersScreen final : public QWidget
{
    Q_OBJECT

public:
    PurchaseOrdersScreen(PurchasingStores stores, PurchaseOrdersInputs inputs, int tab,
                         QWidget *parent = nullptr);
    ~PurchaseOrdersScreen() override;

    int tab() const { return _tab; }
    // Reads the orders again and redraws the tab.
    void rebuild();
    OrderFilter filter() const { return _filter; }
    const std::vector<PurchaseOrder> &shownOrders() const { return *_shown; }
    std::optional<QString> selectedId() const { return _selectedId; }
    // Shows an order's detail, as a tap on its row does.
    void select(const QString &orderId);

    // The actions of an order's detail; each rebuilds the screen when it is over.
    void send(const PurchaseOrder &order);
    void cancel(const PurchaseOrder &order);
    void receive(const PurchaseOrder &order);
    void newOrder();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int widthClass() const;
    void buildOrdersTab();
    void rebuildTab();
    void rebuildOrders();
    QList<QWidget *> buildOrderRow(int row) const;
    QWidget *buildDetail(const PurchaseOrder &order, std::function<void()> onClose);
    void openSheet(const QString &orderId);
    void rebuildSheet();
    QString supplierName(const QString &supplierId) const;
    PurchaseOrderSender *emailSender();
    QCoro::Task<> sendAsync(PurchaseOrder order);
    QCoro::Task<> cancelAsync(PurchaseOrder order);
    QCoro::Task<> newOrderAsync();

    PurchasingStores _stores;
    PurchaseOrdersInputs _inputs;
    int _tab;
    QVBoxLayout *_column;
    QWidget *_body = nullptr;
    // The orders tab.
    LTextController *_search = nullptr;
    OrderFilter _filter = OrderFilter::all;
    std::shared_ptr<std::vector<PurchaseOrder>> _shown;
    std::optional<QString> _selectedId;
    QHBoxLayout *_content = nullptr;
    LDataTable *_table = nullptr;
    QWidget *_panel = nullptr;
    QPointer<LRoute> _sheet;
    QPointer<QWidget> _sheetBody;
    QString _sheetOrderId;
    std::unique_ptr<PurchaseOrderSender> _sender;
    bool _senderLooked = false;
    int _widthClass = -1;
};
