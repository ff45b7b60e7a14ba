/*
 * Runs a quick cash charge through the checkout and brings its outcome back to the sale screen.
 * The closure from quickChargeThrough waits for the controller, then answers a notice if there is
 * one; otherwise it shows any completion as a toast and answers none. Tones are translated
 * separately for notices and toasts.
 */
#include "ui/sale/screen/sale_checkout.h"

#include "checkout/checkout_controller.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/sale/screen/sale_screen.h"

#include <QPointer>

NoticeTone noticeToneOf(CheckoutTone tone)
{
    switch (tone) {
    case CheckoutTone::good:
        return NoticeTone::good;
    // Notices show a warning as bad, while toasts keep the two apart as amber and red.
    case CheckoutTone::warning:
    case CheckoutTone::bad:
        return NoticeTone::bad;
    case CheckoutTone::info:
        break;
    }
    return NoticeTone::info;
}

LTone toastToneOf(CheckoutTone tone)
{
    switch (tone) {
    case CheckoutTone::good:
        return LTone::green;
    case CheckoutTone::warning:
        return LTone::amber;
    case CheckoutTone::bad:
        return LTone::red;
    case CheckoutTone::info:
        break;
    }
    return LTone::blue;
}

void showCompletionToast(QWidget *context, const CheckoutCompletion &completion,
                         const std::optional<SaleAction> &afterSale)
{
    if (context == nullptr || !completion.toast) {
        return;
    }
    const LTone tone = toastToneOf(completion.toast->tone);
    if (!completion.isRecorded()) {
        showLToast(context, completion.toast->text, tone);
        return;
    }
    SaleScreen *screen = nullptr;
    // The search starts at the context itself and climbs its parents. If no sale screen is found,
    // the toast appears without a button.
    for (QWidget *place = context; place != nullptr && screen == nullptr; place = place->parentWidget()) {
        screen = qobject_cast<SaleScreen *>(place);
    }
    if (!afterSale || screen == nullptr) {
        showLToast(context, completion.toast->text, tone, std::chrono::seconds(4));
        return;
    }
    // The toast can outlast the screen, so the button holds a guarded pointer and its own copy of
    // the action.
    LToastAction button{QStringLiteral("after-sale-") + afterSale->id, afterSale->label,
                        [target = QPointer<SaleScreen>(screen), action = *afterSale] {
                            if (target) {
                                target->runDetachedAction(action);
                            }
                        }};
    showLToast(context, completion.toast->text, tone, std::chrono::seconds(8), std::move(button));
}

std::function<QuickCharge> quickChargeThrough(CheckoutController &checkout, std::function<bool()> cashBlocked,
                                              std::optional<SaleAction> afterSale)
{
    // The controller is held by reference, so it must outlive this closure and any charge still
    // waiting.
    return [&checkout, cashBlocked = std::move(cashBlocked), afterSale = std::move(afterSale)](
               QWidget *screen, qint64 tender,
               PrintQuestion askPrint) -> QCoro::Task<std::optional<SaleNotice>> {
        // The closure may go with its screen while this waits: keep what it holds in the frame.
        CheckoutController &controller = checkout;
        std::function<bool()> blocked = cashBlocked;
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the closure may die in the wait
        const std::optional<SaleAction> after = afterSale;
        const QPointer<QWidget> where(screen);
        QCoro::Task<QuickCashOutcome> charging =
            controller.chargeQuickCash(tender, std::move(blocked), std::move(askPrint));
        const QuickCashOutcome outcome = co_await std::move(charging);
        // A notice takes precedence: no toast is shown with it.
        if (outcome.notice) {
            co_return SaleNotice{outcome.notice->text, noticeToneOf(outcome.notice->tone)};
        }
        // If the screen has gone, only the toast is skipped; the answer is still none.
        if (where && outcome.completion) {
            showCompletionToast(where, *outcome.completion, after);
        }
        co_return std::nullopt;
    };
}
