/*
 * Refuses a charge with the first reason that applies, so an empty cart is reported before a shift
 * that is not open.
 */
#include "checkout/charge_readiness.h"

#include "domain/sale/cart.h"

std::optional<CheckoutMessage> chargeReadiness(const Cart &cart, bool noShiftState)
{
    if (cart.isEmpty()) {
        return CheckoutMessage{QStringLiteral("Agrega un producto para cobrar"), CheckoutTone::info};
    }
    if (noShiftState) {
        return CheckoutMessage{QStringLiteral("Abre el turno para cobrar."), CheckoutTone::info};
    }
    return std::nullopt;
}
