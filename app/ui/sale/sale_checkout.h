#pragma once

#include "checkout/checkout_types.h"
#include "ui/design/l_tokens.h"
#include "ui/sale/sale_screen_inputs.h"

class CheckoutController;

// The tone of a checkout message as a toast shows it.
LTone toastToneOf(CheckoutTone tone);

// The sale screen's quick-cash charge through the checkout: one cash payment of the chosen amount,
// refused with the drawer's notice while `cashBlocked` answers true. A completed sale shows its
// toast over the screen; a charge that did not start answers its notice.
decltype(SaleScreenInputs::quickCharge) quickChargeThrough(CheckoutController &checkout,
                                                           std::function<bool()> cashBlocked);
