#pragma once

#include "checkout/checkout_types.h"

#include <optional>

class Cart;

// Why the cart cannot be charged now, before anything is asked of the shell: an empty cart, or
// shifts in use with none open. None when it may go on. The checkout and the sale screen both
// ask this one answer, so the cashier reads the same words whichever way the charge started.
std::optional<CheckoutMessage> chargeReadiness(const Cart &cart, bool noShiftState);
