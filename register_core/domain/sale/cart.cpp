/*
 * Keeps the lines of a sale in progress and hands them, with the ticket discount, rounding and
 * sources, to priceCart whenever a price is asked for. No total is stored, so a change to a line
 * needs no recalculation step.
 */
#include "domain/sale/cart.h"

#include "domain/base/errors.h"
#include "domain/sale/pricing_sources.h"

#include <utility>

namespace {

// A new cart points at these empty sources, so pricing() can dereference both pointers without a
// null check.
const PromotionTable noPromotions;
const KitComboList noKitCombos;

} // namespace

Cart::Cart()
    : _promotions(&noPromotions)
    , _kitCombos(&noKitCombos)
{
}

void Cart::checkIndex(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= _lines.size()) {
        throw RangeError(QStringLiteral("index"),
                         QString::fromUtf8("El renglón %1 no existe en el ticket").arg(index + 1));
    }
}

SaleLine &Cart::lineAt(int index)
{
    checkIndex(index);
    return _lines[static_cast<std::size_t>(index)];
}

void Cart::add(const Product &product, double quantity)
{
    for (SaleLine &line : _lines) {
        // The price is checked against the line's quantity before it grows; after adding, a
        // quantity-based price could differ and the line would look priced by hand.
        if (line.product().id == product.id && line.unitPrice == product.unitPriceFor(line.quantity)) {
            line.quantity += quantity;
            line.unitPrice = line.product().unitPriceFor(line.quantity);
            return;
        }
    }
    _lines.emplace_back(product, quantity, product.unitPriceFor(quantity));
}

void Cart::appendLine(SaleLine line)
{
    _lines.push_back(std::move(line));
}

SaleLine Cart::remove(int index)
{
    checkIndex(index);
    const auto position = _lines.begin() + index;
    // The line is moved out first, because erase destroys it and invalidates the iterator.
    SaleLine removed = std::move(*position);
    _lines.erase(position);
    return removed;
}

void Cart::setLineDiscount(int index, std::optional<Discount> discount)
{
    lineAt(index).discount = discount;
}

void Cart::clear()
{
    _lines.clear();
    _customerId.reset();
    _note.reset();
    _ticketDiscount.reset();
}

int Cart::refreshProducts(const ProductLookup &lookup, const LineFilter &leaveAlone)
{
    int changed = 0;
    for (std::size_t index = 0; index < _lines.size(); ++index) {
        SaleLine &line = _lines[index];
        if (leaveAlone(static_cast<int>(index), line) || !line.hasCatalogPrice()) {
            continue;
        }
        std::optional<Product> found = lookup(line.product().id);
        if (!found) {
            continue;
        }
        const qint64 newPrice = found->unitPriceFor(line.quantity);
        // Compared before the line is replaced below, which would lose the old price.
        if (newPrice != line.unitPrice) {
            ++changed;
        }
        // The line is rebuilt even when its price is the same, so other product data is refreshed
        // too. Quantity and discount carry over.
        line = SaleLine(std::move(*found), line.quantity, newPrice, line.discount);
    }
    return changed;
}

CartPricing Cart::pricing() const
{
    return priceCart(_lines, _ticketDiscount, _rounding, *_promotions, *_kitCombos);
}
