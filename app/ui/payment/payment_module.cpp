#include "ui/payment/payment_module.h"

#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/payment/payment_panel.h"

#include <QMetaType>
#include <QPointer>

Q_DECLARE_METATYPE(CheckoutPayment)

QCoro::Task<std::optional<CheckoutPayment>> askPayment(QWidget *context, PaymentPanelInputs panel,
                                                       const CurrencyCatalog &currencies)
{
    const QPointer<QWidget> where(context);
    LDialogBuilder builder = [panel = std::move(panel), &currencies](LRoute &route) mutable -> QWidget * {
        panel.onComplete = [&route](const PaymentResult &result) {
            route.close(QVariant::fromValue(CheckoutPayment{result.payments, result.change, result.print}));
        };
        panel.onBack = [&route] { route.close(); };
        if (panel.onPickCustomer) {
            // The customer is chosen over the sale; the caller opens the payment again for her.
            panel.onPickCustomer = [&route,
                                    pick = std::move(panel.onPickCustomer)](const TakenTenders &taken) {
                pick(taken);
                route.close();
            };
        }
        // Its keys are the panel's while nothing stands over it; Esc is one of them, since the panel
        // stays open while a card the terminal charged is among its tenders.
        if (!panel.isActive) {
            panel.isActive = [&route] { return route.isTopmost() && !route.isClosed(); };
        }
        auto *widget = new PaymentPanel(std::move(panel), currencies);
        LEscapeCloses::leaveEscapeTo(widget);
        widget->setMinimumSize(720, 560);
        // The panel covers the sale screen: it brings its own page colour.
        widget->setAutoFillBackground(true);
        QPalette page = widget->palette();
        page.setColor(QPalette::Window, QColor::fromRgba(LPalette::page));
        widget->setPalette(page);
        return widget;
    };
    const QVariant answer = co_await showLDialogAsync(context, std::move(builder), false);
    if (!answer.isValid() || !where) {
        co_return std::nullopt;
    }
    co_return answer.value<CheckoutPayment>();
}
