#pragma once

#include "data/held_sales/held_sale.h"

#include <optional>

class Cart;

// The manual price-change marks the sale screen keeps beside each cart line (not inside it),
// so that a parked ticket keeps who changed a price and from what.
class PriceChangeMarks
{
public:
    virtual ~PriceChangeMarks();

    // Absent when the line's price was not changed by hand. Never fails.
    virtual std::optional<HeldPriceChange> heldPriceChangeOf(const Cart &cart, int lineIndex) const = 0;
    // The line holds the manual price: sets it back to the original price, then changes it again
    // to the manual price as `change.priceChangedBy`, leaving the mark (none when both are equal).
    virtual void restoreHeldPriceChange(Cart &cart, int lineIndex, const HeldPriceChange &change) = 0;
};
