#pragma once

#include "checkout/checkout_types.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/sale/screen/sale_screen_inputs.h"

class CheckoutController;

// The tone of a checkout message as the notice above the catalogue shows it.
NoticeTone noticeToneOf(CheckoutTone tone);
// The tone of a checkout message as a toast shows it.
LTone toastToneOf(CheckoutTone tone);

// The toast of a finished charge over the screen. A recorded sale stays 4 s, or 8 s when it
// carries the after-sale action on a button ("after-sale-" + the action's id) that runs it
// through the sale screen's guarded runner; a sale that was not recorded keeps the default time.
void showCompletionToast(QWidget *context, const CheckoutCompletion &completion,
                         const std::optional<SaleAction> &afterSale);

// The sale screen's quick-cash charge through the checkout: one cash payment of the chosen amount,
// refused with the drawer's notice while `cashBlocked` answers true. A completed sale shows its
// toast over the screen; a charge that did not start answers its notice.
std::function<QuickCharge> quickChargeThrough(CheckoutController &checkout, std::function<bool()> cashBlocked,
                                              std::optional<SaleAction> afterSale = std::nullopt);
