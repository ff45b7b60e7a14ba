/*
 * Keeps hand-made price changes beside the cart lines and finds each one by the address of the
 * line's shared product. A price set by hand goes through applyPriceOverride, which alone adds,
 * updates or erases records. Parking reads a mark by line index, and resuming replays it through
 * that same method, so one set of rules decides when a record exists.
 */
#include "data/held_sales/price_overrides.h"

#include "domain/sale/cart.h"

#include <algorithm>

std::vector<PriceOverrides::Entry>::iterator PriceOverrides::find(const SaleLine &line)
{
    return std::find_if(_entries.begin(), _entries.end(),
                        [&](const Entry &entry) { return lineIdentity(entry.line) == lineIdentity(line); });
}

std::vector<PriceOverrides::Entry>::const_iterator PriceOverrides::find(const SaleLine &line) const
{
    return std::find_if(_entries.cbegin(), _entries.cend(),
                        [&](const Entry &entry) { return lineIdentity(entry.line) == lineIdentity(line); });
}

std::optional<PriceOverride> PriceOverrides::priceOverrideOf(const SaleLine &line) const
{
    const auto found = find(line);
    if (found == _entries.cend()) {
        return std::nullopt;
    }
    return found->record;
}

void PriceOverrides::applyPriceOverride(SaleLine &line, qint64 unitPrice, const QString &changedBy)
{
    const auto found = find(line);
    // An existing record's original wins over the line's current price: 1000 changed to 800 and
    // then to 900 still records 1000, and setting 1000 again erases the record.
    const qint64 before = found != _entries.end() ? found->record.originalUnitPrice : line.unitPrice;
    line.unitPrice = unitPrice;
    if (unitPrice == before) {
        if (found != _entries.end()) {
            _entries.erase(found);
        }
        return;
    }
    const PriceOverride record{before, changedBy};
    if (found != _entries.end()) {
        found->record = record;
    } else {
        _entries.push_back({line, record});
    }
}

std::optional<HeldPriceChange> PriceOverrides::heldPriceChangeOf(const Cart &cart, int lineIndex) const
{
    if (lineIndex < 0 || lineIndex >= static_cast<int>(cart.lines().size())) {
        return std::nullopt;
    }
    const std::optional<PriceOverride> record = priceOverrideOf(cart.lines()[static_cast<size_t>(lineIndex)]);
    if (!record) {
        return std::nullopt;
    }
    return HeldPriceChange{record->originalUnitPrice, record->priceChangedBy};
}

void PriceOverrides::restoreHeldPriceChange(Cart &cart, int lineIndex, const HeldPriceChange &change)
{
    SaleLine &line = cart.lineAt(lineIndex);
    const qint64 heldPrice = line.unitPrice;
    // A line without an entry gives applyPriceOverride its own price as the original, so that
    // price must be in place first; left at the held price, the two would be equal and no mark
    // would be kept.
    line.unitPrice = change.originalUnitPrice;
    applyPriceOverride(line, heldPrice, change.priceChangedBy);
}
