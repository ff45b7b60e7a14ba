/*
 * Connects the sale screen's quick cash charge to the checkout controller and translates checkout
 * tones for notices and toasts. The charge runs as a coroutine whose outcome goes one of two ways:
 * a notice is returned to the caller, a toast is shown here.
 */
#include "ui/sale/sale_checkout.h"

#include "checkout/checkout_controller.h"
#include "ui/design/l_toast.h"

#include <QPointer>

namespace {

NoticeTone noticeToneOf(CheckoutTone tone)
{
    switch (tone) {
    case CheckoutTone::good:
        return NoticeTone::good;
    // Notices fold warnings into bad; toastToneOf() keeps them apart as amber.
    case CheckoutTone::warning:
    case CheckoutTone::bad:
        return NoticeTone::bad;
    case CheckoutTone::info:
        break;
    }
    return NoticeTone::info;
}

} // namespace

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

decltype(SaleScreenInputs::quickCharge) quickChargeThrough(CheckoutController &checkout,
                                                           std::function<bool()> cashBlocked)
{
    // The controller is held by reference, so it must outlive this closure and any charge still
    // waiting.
    return [&checkout, cashBlocked](QWidget *screen, qint64 tender,
                                    std::function<QCoro::Task<bool>()> askPrint)
               -> QCoro::Task<std::optional<SaleNotice>> {
        // The closure may go with its screen while this waits: keep what it holds in the frame.
        CheckoutController &controller = checkout;
        std::function<bool()> blocked = cashBlocked;
        // Becomes null if the screen is destroyed during the wait; the toast is then skipped.
        const QPointer<QWidget> where(screen);
        QCoro::Task<QuickCashOutcome> charging =
            controller.chargeQuickCash(tender, std::move(blocked), std::move(askPrint));
        const QuickCashOutcome outcome = co_await std::move(charging);
        // A notice takes precedence: no toast follows it.
        if (outcome.notice)
            co_return SaleNotice{outcome.notice->text, noticeToneOf(outcome.notice->tone)};
        if (where && outcome.completion && outcome.completion->toast)
            showLToast(where, outcome.completion->toast->text, toastToneOf(outcome.completion->toast->tone));
        co_return std::nullopt;
    };
}
