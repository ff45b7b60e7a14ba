/*
 * Turns the open register and the shell into the callbacks that the sale screen draws from, so
 * tax, customer, sync state and suggestion count are read when asked for and not copied. Most
 * callbacks hold the register or the shell by reference and must not run once either is gone. The
 * exit and error callbacks hold the shell through a QPointer instead, because they may run or
 * finish after it is destroyed. Status changes arrive separately: a queued connection redraws the
 * screen, which must be connected once per screen.
 */
#include "ui/shell/sale_extras.h"

#include "data/currencies/currency_repository.h"
#include "data/customers/customer_repository.h"
#include "data/sync/push_synchronizer.h"
#include "domain/base/clock.h"
#include "domain/sale/cart.h"
#include "domain/sale/sale_taxes.h"
#include "services/detached_task.h"
#include "session/register.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/sale/screen/sale_screen_inputs.h"
#include "ui/shell/pause_flows.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/sync_indicator.h"

#include <QPointer>

namespace {

// Every way out of the sale is confirmed first and then ends in the same sign-out.
QCoro::Task<> leaveSale(QPointer<RegisterShell> shell, SaleExit exit)
{
    if (!shell) {
        co_return;
    }
    QCoro::Task<bool> asking = confirmExit(QPointer<QWidget>(shell.data()), exit, !shell->cart().isEmpty());
    const bool confirmed = co_await std::move(asking);
    // The shell may have been destroyed while the question stood, so the pointer is tested again
    // after the wait.
    if (confirmed && shell) {
        signOutCashier(*shell);
    }
}

SyncStatus latestStatusOf(Register &reg)
{
    // Until a first status exists a default one stands in, so callers need not handle its absence.
    return reg.pushSynchronizer().lastStatus().value_or(SyncStatus{});
}

void fillSyncIndicator(SaleScreenInputs &inputs, RegisterShell &shell)
{
    Register &reg = shell.reg();
    // Settled once here and copied into the callbacks below, which therefore agree on whether
    // there is a server.
    const SyncServer server = syncServerOf(shell);
    inputs.syncIndicator = [&reg, syncNow = shell.inputs().syncNow,
                            server](RailSyncStyle style) -> QWidget * {
        return new SyncIndicator(
            style == RailSyncStyle::icon ? SyncIndicatorStyle::railIcon : SyncIndicatorStyle::railRow,
            latestStatusOf(reg), reg.clock().now(), syncNow, reg.pushSynchronizer().isRunning(), server);
    };
    // The time since the last sync is part of what shows: the rail follows it at each redraw.
    inputs.syncState = [&reg, server] {
        const SyncStatus status = latestStatusOf(reg);
        // Joins all that shows into one comparable text. The last part is 1 while a push runs and
        // 0 otherwise, so its start and end change the text even when both legends stay the same.
        return sync_indicator_texts::shortLegend(status, server) + QLatin1Char('|')
               + sync_indicator_texts::railRowDetail(status, reg.clock().now(), server) + QLatin1Char('|')
               + (reg.pushSynchronizer().isRunning() ? QLatin1Char('1') : QLatin1Char('0'));
    };
    inputs.syncFailed = [&reg] { return latestStatusOf(reg).failedCount > 0; };
}

} // namespace

void fillSaleExtras(SaleScreenInputs &inputs, RegisterShell &shell, const Cashier &cashier)
{
    Register &reg = shell.reg();
    // The default rate is read at each call, so a changed tax setting counts in the next total.
    inputs.taxTotal = [&reg](const CartPricing &pricing) {
        return saleTaxBreakdown(pricing, reg.currencies().readTax().defaultRate).taxTotal();
    };
    inputs.customerLookup = [&reg](const QString &customerId) -> std::optional<CustomerBrief> {
        const std::optional<Customer> customer = reg.customers().findById(customerId);
        if (!customer) {
            return std::nullopt;
        }
        return CustomerBrief{.name = customer->displayName(), .balance = customer->balance};
    };
    // The cashier is copied because the parameter is only a reference, which may end before the
    // callback does.
    inputs.pendingSuggestions = [&shell, cashier] { return shell.pendingSuggestions(cashier); };
    fillSyncIndicator(inputs, shell);
    inputs.exit = [held = QPointer<RegisterShell>(&shell)](SaleExit exit) {
        runDetached(leaveSale(held, exit), QStringLiteral("salir de la venta"));
    };
    inputs.errorReport = [held = QPointer<RegisterShell>(&shell)](const QString &what,
                                                                  const std::exception_ptr &error) {
        // Logged first, so the failure leaves a trace even when no shell is left to show the
        // toast.
        logDetachedFailure(what, error);
        if (held) {
            showLToast(held, detachedFailureMessage(error), LTone::red, std::chrono::seconds(8));
        }
    };
}

SyncServer syncServerOf(const RegisterShell &shell)
{
    return shell.inputs().syncNow ? SyncServer::linked : SyncServer::none;
}

// The screen is the connection's context object, so Qt drops the connection when the screen is
// destroyed.
void followSyncStatus(RegisterShell &shell, SaleScreen &screen)
{
    // Queued: a status announced while a sale is being recorded redraws once the recording is done.
    QObject::connect(
        &shell.reg().pushSynchronizer(), &PushSynchronizer::statusChanged, &screen,
        [alive = QPointer<SaleScreen>(&screen)] {
            if (alive) {
                alive->redraw();
            }
        },
        Qt::QueuedConnection);
}
