#pragma once

#include "data/history/sale_history_types.h"
#include "data/history/sale_record.h"
#include "exports/export_document.h"
#include "services/detached_task.h"
#include "ticket/print_incident.h"
#include "ui/history/sales_history_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class CurrencyCatalog;
class ExportMenuButton;
class FileSelectorPlugin;
class LDataTable;
class LTextController;
class SaleHistoryRepository;
class QGridLayout;
class QVBoxLayout;
class SField;
class SSeg;

// A void the cashier confirmed, with the person who allowed it.
struct HistoryVoidRequest
{
    QString reason;
    QString cashierId;
    QString cashierName;
};

// A refund the cashier confirmed: what goes back, why, who allowed it and what it comes to.
struct HistoryRefundRequest
{
    std::vector<RefundLine> lines;
    QString reason;
    SaleAuthoriser authoriser;
    qint64 total = 0;
};

// What the sales history needs from the register; the dialogs come from the shell, which asks
// each one's permission with the acting cashier.
struct SalesHistoryInputs
{
    SaleHistoryRepository *history = nullptr;
    const CurrencyCatalog *currencies = nullptr;
    // Shows the ticket as the customer got it.
    std::function<QCoro::Task<>(QWidget *context, SaleRecord sale)> showReceipt{};
    // Prints the ticket again; none when this register has no printer.
    std::function<QCoro::Task<TicketPrintResult>(SaleRecord sale)> reprint{};
    // Each answers none when the cashier backs out or is not allowed.
    std::function<QCoro::Task<std::optional<HistoryRefundRequest>>(QWidget *context, SaleRecord sale)>
        askRefund{};
    std::function<QCoro::Task<std::optional<HistoryVoidRequest>>(QWidget *context, SaleRecord sale)>
        askVoid{};
    // Asks for the sale's invoice and records the request; none while invoicing is off.
    std::function<QCoro::Task<bool>(QWidget *context, SaleRecord sale)> requestInvoice{};
    std::function<void()> onBack{};
    // The export of the listed sales: the business's heading, the save dialog and the clock that
    // dates the file. Without the dialog or the clock the screen offers no export.
    ExportBranding exportBranding{};
    FileSelectorPlugin *files = nullptr;
    // Also tells where today and the last seven days begin.
    const Clock *clock = nullptr;
    // The shift open when the page was built: its sales are listed first.
    std::optional<QString> openShiftId{};
    // The sales that have an invoice request, for the "Con factura" filter.
    SalesHistoryLogic::InvoicedSales invoicedSales{};
};

// This register's sales, newest first, found by receipt number, customer or amount; a chosen sale
// shows what happened to it and can be seen, printed again, refunded or cancelled here.
class SalesHistoryScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit SalesHistoryScreen(SalesHistoryInputs inputs, QWidget *parent = nullptr);

    const SalesHistoryLogic &logic() const { return _logic; }
    const std::optional<HistoryNotice> &notice() const { return _notice; }

    void choose(const QString &saleId);
    void viewTicket();
    void reprint();
    void refund();
    void voidSelected();
    void requestInvoice();
    // Asks for the format and saves the listed sales; returns when it is over.
    QCoro::Task<> exportList();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> reprintAsync(SaleRecord sale);
    // Asks for the refund or void, records it through `record` and says how it went.
    template <typename Request>
    QCoro::Task<> reverseAsync(SaleRecord sale,
                               std::function<QCoro::Task<std::optional<Request>>(QWidget *, SaleRecord)> ask,
                               std::function<QString(const Request &)> record);
    void afterAction(HistoryNotice notice);
    // Logs an action's failure and tells it under the detail: the error's own message when it
    // carries one for the cashier, else `failed`.
    DetachedFailureReport failureUnderDetail(QString failed);
    void redraw();
    QList<QWidget *> buildRow(int index) const;
    // Draws the chosen sale's detail in the holder; answers its buttons in the order they stand.
    QList<QWidget *> fillDetail(QWidget *holder);
    static void chainTabs(const QList<QWidget *> &order);
    bool isDesk() const;
    QWidget *buildFilters();
    void showFilters();
    void placeFilters();

    SalesHistoryInputs _inputs;
    SalesHistoryLogic _logic;
    LTextController *_search;
    QGridLayout *_filterRow = nullptr;
    SField *_field = nullptr;
    SSeg *_kinds = nullptr;
    SSeg *_ranges = nullptr;
    QWidget *_more = nullptr;
    LDataTable *_table = nullptr;
    QWidget *_panel = nullptr;
    ExportMenuButton *_export = nullptr;
    QPointer<QWidget> _sheet;
    std::optional<HistoryNotice> _notice;
    int _widthClass = -1;
    bool _busy = false;
};
