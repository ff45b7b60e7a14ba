/*
 * Offers an invoice request for the sale just completed, as an action that exists when the stored
 * settings have invoicing enabled. The action keeps a reference to the register and looks the sale
 * up when it is pressed, not when it is built, then awaits the request flow. Failures end inside
 * the coroutine, as a log entry and a red toast.
 */
#include "ui/shell/invoice_after_sale.h"

#include "data/history/sale_history_repository.h"
#include "data/settings/invoicing_settings_store.h"
#include "domain/base/user_error.h"
#include "services/detached_task.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/invoicing/invoice_request_flow.h"
#include "ui/shell/sale_feed.h"

namespace {

QCoro::Task<> requestLastSaleInvoice(QPointer<QWidget> context, Register &reg)
{
    try {
        // The toast's button follows the sale that raised it: the newest one of this register.
        const std::vector<SaleRecord> newest =
            saleHistoryFor(reg, false)
                .history->search(SaleHistoryQuery{QString(), std::nullopt, std::nullopt, 1});
        // An empty history ends the request quietly, without a toast.
        if (newest.empty()) {
            co_return;
        }
        QCoro::Task<bool> requesting = requestInvoiceFor(context, invoicesStoresOf(reg),
                                                         newest.front().receiptNumber, newest.front().id);
        co_await std::move(requesting);
    } catch (...) {
        logDetachedFailure(QStringLiteral("pedir factura"), std::current_exception());
        // The widget may have been destroyed during the await; the QPointer is then null and the
        // failure is logged but not shown.
        if (context) {
            showLToast(context, detachedFailureMessage(std::current_exception()), LTone::red);
        }
    }
}

} // namespace

std::optional<SaleAction> invoiceAfterSale(Register &reg)
{
    if (!InvoicingSettingsStore(reg.database(), reg.clock()).load().enabled) {
        return std::nullopt;
    }
    return SaleAction{
        .id = QStringLiteral("invoice"),
        .label = QStringLiteral("Pedir factura"),
        .icon = LIcons::receipt(),
        .run = [&reg](QWidget *context, std::optional<int>) { return requestLastSaleInvoice(context, reg); }};
}
