/*
 * Builds the sales history screen by filling a set of callbacks and handing them, with the stores,
 * to the history module. Two coroutines run the refund and void dialogs and turn each answer into
 * the module's own request type, or an empty optional when the dialog yields none. What the
 * register supports, such as reprinting or invoicing, is decided while the page is built, and an
 * unsupported callback stays unset. The callbacks hold references into the register, so it has to
 * outlive the screen.
 */
#include "ui/shell/sales_history_page.h"

#include "data/history/sale_history_repository.h"
#include "data/invoices/invoice_request_log.h"
#include "data/settings/business_settings_repository.h"
#include "data/settings/invoicing_settings_store.h"
#include "data/shifts/shift_repository.h"
#include "exports/export_document.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ticket/thermal_printer.h"
#include "ui/access/permission_gate.h"
#include "ui/after_sale/refund_dialog.h"
#include "ui/after_sale/sale_receipt_dialog.h"
#include "ui/after_sale/void_sale_dialog.h"
#include "ui/history/sales_history_module.h"
#include "ui/invoicing/invoice_request_flow.h"
#include "ui/shell/sale_feed.h"

#include <memory>

namespace {

QCoro::Task<std::optional<HistoryRefundRequest>> askHistoryRefund(QWidget *context, RefundDialogInput input,
                                                                  const CurrencyCatalog &currencies)
{
    // Not moved in, because the authorization inside `input` is read again after the dialog
    // closes.
    QCoro::Task<std::optional<RefundRequest>> asking = RefundDialog::show(context, input, currencies);
    const std::optional<RefundRequest> request = co_await std::move(asking);
    if (!request) {
        co_return std::nullopt;
    }
    // A request without an authoriser is put down to the signed-in cashier of the authorization,
    // so the result names someone either way.
    const Cashier allowedBy = request->authoriser.value_or(input.authorization.cashier);
    co_return HistoryRefundRequest{request->lines, request->reason,
                                   SaleAuthoriser{allowedBy.id, allowedBy.name}, request->total()};
}

QCoro::Task<std::optional<HistoryVoidRequest>> askHistoryVoid(QWidget *context, VoidSaleDialogInput input,
                                                              const CurrencyCatalog &currencies)
{
    // Nothing here needs `input` after the dialog, so it is moved; the void request carries its
    // own authoriser and needs no fallback.
    QCoro::Task<std::optional<VoidSaleRequest>> asking =
        VoidSaleDialog::show(context, std::move(input), currencies);
    const std::optional<VoidSaleRequest> request = co_await std::move(asking);
    if (!request) {
        co_return std::nullopt;
    }
    co_return HistoryVoidRequest{request->reason, request->authoriser.id, request->authoriser.name};
}

} // namespace

QWidget *salesHistoryPage(Register &reg, const Cashier &cashier, ThermalPrinter *printer,
                          std::function<void()> onBack, FileSelectorPlugin *files)
{
    // Read once for the whole page: a setting saved later changes `restock` only when the page is
    // built again.
    const std::optional<BusinessSettings> settings = reg.settings().read();
    // Before the business is set up, goods are kept as if inventory were on.
    const bool restock = !settings || settings->inventoryEnabled;
    const ReprintContext reprint = reprintContextFor(reg, settings);
    // Shared so that the empty slot connected to the page's destruction can hold a copy; the
    // module itself gets just a reference to the history inside.
    auto history = std::make_shared<ShellSaleHistory>(saleHistoryFor(reg, restock));
    const CurrencyCatalog &currencies = reg.currencyCatalog();
    const SaleAuthorization authorization = SaleAuthorization::of(cashier, reg.cashiers());

    SalesHistoryInputs inputs;
    // The callback outlives this function, so it relies on the catalogue behind `currencies`
    // belonging to the register and not to this frame.
    inputs.showReceipt = [&currencies, printer, reprint](QWidget *context, SaleRecord sale) {
        return showSaleReceipt(context, std::move(sale), currencies, SaleReprint{printer, reprint});
    };
    // The reprint callback dereferences `printer` unchecked, so it is set only when there is one.
    if (printer != nullptr) {
        inputs.reprint = [printer, reprint](const SaleRecord &sale) {
            return printer->reprintTicket(reprintTicketOf(sale, reprint));
        };
    }
    inputs.askRefund = [&currencies, authorization, restock, unitOf = productUnitOf(reg)](QWidget *context,
                                                                                          SaleRecord sale) {
        // The callback can run once per refund, so the captured values are copied into each dialog
        // input and just the sale is moved.
        return askHistoryRefund(context, RefundDialogInput{std::move(sale), authorization, restock, unitOf},
                                currencies);
    };
    inputs.askVoid = [&currencies, authorization, restock, unitOf = productUnitOf(reg)](QWidget *context,
                                                                                        SaleRecord sale) {
        return askHistoryVoid(context, VoidSaleDialogInput{std::move(sale), authorization, restock, unitOf},
                              currencies);
    };
    // Tested once, so switching invoicing on while the page is open adds no action to it.
    if (InvoicingSettingsStore(reg.database(), reg.clock()).load().enabled) {
        inputs.requestInvoice = [stores = invoicesStoresOf(reg)](QWidget *context, SaleRecord sale) {
            return requestInvoiceFor(context, stores, sale.receiptNumber, sale.id);
        };
    }
    inputs.onBack = std::move(onBack);
    inputs.exportBranding = brandingFor(settings);
    inputs.files = files;
    // With no open shift the id keeps its default, and a shift opened later is not picked up by
    // this page.
    if (const std::optional<Shift> open = reg.shifts().currentOpen()) {
        inputs.openShiftId = open->id;
    }
    AppDatabase &database = reg.database();
    // Unlike the settings above, the log is queried on each call, so a later call sees invoices
    // requested since the page opened.
    inputs.invoicedSales = [&database] { return InvoiceRequestLog(database).saleIds(); };
    QWidget *screen = makeSalesHistoryModule(
        SalesHistoryStores{.history = *history->history, .currencies = currencies, .clock = reg.clock()},
        std::move(inputs));
    // The history lives as long as the page that reads it.
    QObject::connect(screen, &QObject::destroyed, screen, [history] {});
    return screen;
}
