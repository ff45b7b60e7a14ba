#include "intelligence/si_shelf.h"

#include <algorithm>
#include <cmath>

namespace {

double expiredUnitsOf(const SiProduct &product, SiInstant now)
{
    double expired = 0.0;
    for (const SiLot &lot : product.lots) {
        // A lot with nothing left (or a broken count) holds nothing back.
        if (isExpiredLot(lot, now) && lot.quantity > 0.0 && std::isfinite(lot.quantity)) {
            expired += lot.quantity;
        }
    }
    return expired;
}

} // namespace

bool isExpiredLot(const SiLot &lot, SiInstant now)
{
    return lot.expires <= now;
}

double sellableStock(const SiProduct &product, SiInstant now)
{
    if (!(product.stock > 0.0)) {
        return product.stock;
    }
    // Lots that claim more than the count take the whole count, never more.
    return product.stock - std::min(product.stock, expiredUnitsOf(product, now));
}

std::optional<SiProduct> withoutExpiredLots(const SiProduct &product, SiInstant now)
{
    if (std::none_of(product.lots.begin(), product.lots.end(),
                     [now](const SiLot &lot) { return isExpiredLot(lot, now); })) {
        return std::nullopt;
    }
    SiProduct shelf = product;
    shelf.stock = sellableStock(product, now);
    std::erase_if(shelf.lots, [now](const SiLot &lot) { return isExpiredLot(lot, now); });
    return shelf;
}
