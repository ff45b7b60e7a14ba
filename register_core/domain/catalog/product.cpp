/*
 * Chooses the price and tax rate a product sells at, and converts between cost, price and margin.
 * Margins are measured on cost, not on price, and are whole percents, so converting to a margin
 * and back can shift the price.
 */
#include "domain/catalog/product.h"

#include "domain/base/money.h"
#include "domain/catalog/unit_quantity.h"

#include <utility>

qint64 Product::unitPriceFor(double quantity) const
{
    // A minimum of 0 switches wholesale pricing off; otherwise such a product would sell at
    // wholesale from the first piece.
    if (wholesalePrice && *wholesalePrice > 0 && wholesaleMinQuantity > 0
        && quantity >= wholesaleMinQuantity) {
        return *wholesalePrice;
    }
    return price;
}

bool Product::isBulk() const
{
    return isMeasuredUnit(unit);
}

TaxRate Product::taxRateOr(const TaxRate &defaultRate) const
{
    if (taxExempt) {
        return TaxRate::of(0, true);
    }
    return taxRate ? TaxRate::of(*taxRate) : defaultRate;
}

Product Product::copyWith(std::optional<QString> newCode, std::optional<qint64> newCost,
                          std::optional<qint64> newPrice) const
{
    Product copy = *this;
    if (newCode) {
        copy.code = std::move(*newCode);
    }
    if (newCost) {
        copy.cost = *newCost;
    }
    if (newPrice) {
        copy.price = *newPrice;
    }
    return copy;
}

std::optional<qint64> marginPercentOf(qint64 cost, qint64 price)
{
    if (cost <= 0) {
        return std::nullopt;
    }
    // Cost 300 and price 400 give 33 percent, and priceFromCost(300, 33) then returns 399.
    const double ratio = static_cast<double>(price - cost) / static_cast<double>(cost);
    return roundToInt64(ratio * 100.0);
}

qint64 priceFromCost(qint64 cost, qint64 marginPercent)
{
    return roundToInt64(static_cast<double>(cost * (marginPercent + 100)) / 100.0);
}
