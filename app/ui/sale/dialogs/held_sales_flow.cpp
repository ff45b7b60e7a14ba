/*
 * Runs the dialogs around parked tickets: parking the cart, swapping it with a parked ticket, and
 * warning before a shift closes. Each coroutine waits for the cashier's answer before it goes on,
 * and the two that touch the cart then check that their widget still exists. The cart, store and
 * other references must outlive these waits.
 */
#include "ui/sale/dialogs/held_sales_flow.h"

#include "data/held_sales/held_sales_repository.h"
#include "domain/base/user_error.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/sale/dialogs/held_sales_panel.h"
#include "ui/sale/dialogs/hold_sale_dialog.h"

#include <QPointer>

QCoro::Task<std::optional<HeldSale>> holdCurrentSale(QWidget *context, Cart &cart, HeldSalesRepository &store,
                                                     std::optional<QString> shiftId,
                                                     const CurrencyCatalog &currencies)
{
    if (cart.isEmpty()) {
        co_return std::nullopt;
    }
    QPointer<QWidget> alive{context};
    QCoro::Task<std::optional<QString>> asking =
        HoldSaleDialog::show(context, cart.total(), static_cast<int>(cart.lines().size()), currencies);
    const std::optional<QString> label = co_await std::move(asking);
    // The cart is tested again because it may have been emptied while the dialog was open. An
    // absent label means cancelled, whereas an empty one is a valid answer.
    if (!label || !alive || cart.isEmpty()) {
        co_return std::nullopt;
    }
    // An empty label is passed on as none, which leaves the naming to the store.
    co_return store.hold(cart, label->isEmpty() ? std::nullopt : label, shiftId);
}

QCoro::Task<std::optional<HeldSale>> resumeHeldSale(QWidget *context, Cart &cart, Cart::ProductLookup lookup,
                                                    HeldSalesRepository &store,
                                                    std::optional<QString> shiftId,
                                                    const CurrencyCatalog &currencies, const Clock &clock)
{
    QPointer<QWidget> alive{context};
    QCoro::Task<std::optional<QString>> choosing =
        HeldSalesPanel::show(context, store, !cart.isEmpty(), currencies, clock);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!chosen || !alive) {
        co_return std::nullopt;
    }
    try {
        co_return store.swap(*chosen, cart, lookup, shiftId);
    } catch (const std::exception &error) {
        // The store put the cart back and kept the ticket parked: nothing is lost, only not swapped.
        qWarning() << "held sale swap:" << error.what();
        // A UserError carries its own text for the cashier; other exceptions get the general
        // sentence, and their details go to the log only.
        const auto *userError = dynamic_cast<const UserError *>(&error);
        showLToast(context,
                   userError ? userError->userMessage()
                             : QStringLiteral(
                                 "No se pudo retomar la venta en espera. El ticket en curso no cambió."),
                   LTone::red);
    }
    // Reached after a failed swap, so the caller sees the same empty result as for a cancelled
    // choice.
    co_return std::nullopt;
}

QCoro::Task<bool> confirmCloseWithHeldSales(QWidget *context, HeldSalesRepository &store)
{
    const std::optional<QString> warning = heldSalesCloseWarning(store.list());
    // No warning text means there is nothing to ask, so the shift may close without a dialog.
    if (!warning) {
        co_return true;
    }
    LConfirmSpec spec{.title = QStringLiteral("Hay ventas en espera"),
                      .message = *warning,
                      .confirmLabel = QStringLiteral("Cerrar el turno de todos modos"),
                      .cancelLabel = QStringLiteral("Volver a cobrarlas"),
                      .cancelKey = QStringLiteral("held-sales-close-warning-no"),
                      .confirmKey = QStringLiteral("held-sales-close-warning-yes"),
                      .icon = LIcons::pause(),
                      .key = QStringLiteral("held-sales-close-warning"),
                      .tone = LTone::amber};
    QCoro::Task<bool> asking = showLConfirmAsync(context, std::move(spec));
    // True lets the shift close with the tickets still parked; nothing here changes them.
    co_return co_await std::move(asking);
}
