#pragma once

#include "data/held_sales/price_change_marks.h"
#include "domain/sale/sale_line.h"

#include <QString>

#include <optional>
#include <vector>

// Which cart line object a mark belongs to: the line's own shared product, which a copy or a move
// of the line keeps and a line built anew does not have.
inline const void *lineIdentity(const SaleLine &line)
{
    return &line.product();
}

// A cart line's price changed by hand: the unit price before its first change and who made or
// authorised the latest one.
struct PriceOverride
{
    qint64 originalUnitPrice = 0;
    QString priceChangedBy;

    bool operator==(const PriceOverride &) const = default;
};

// The manual price changes of cart lines, kept beside the lines by their identity rather than
// inside them: a line moved within the cart keeps its record, a line rebuilt anew (refreshed from
// the catalogue, restored from a parked ticket) starts without one. Each record holds a copy of its
// line, so the product it is keyed by stays allocated and no later line can take its address. The one table
// that the price-change dialog writes and that the sale recording and held sales read.
class PriceOverrides final : public PriceChangeMarks
{
public:
    std::optional<PriceOverride> priceOverrideOf(const SaleLine &line) const;
    // Sets the line's unit price. The record keeps the price before the first change and the latest
    // changer; back at that price the record goes.
    void applyPriceOverride(SaleLine &line, qint64 unitPrice, const QString &changedBy);

    std::optional<HeldPriceChange> heldPriceChangeOf(const Cart &cart, int lineIndex) const override;
    void restoreHeldPriceChange(Cart &cart, int lineIndex, const HeldPriceChange &change) override;

private:
    struct Entry
    {
        SaleLine line;
        PriceOverride record;
    };

    std::vector<Entry>::iterator find(const SaleLine &line);
    std::vector<Entry>::const_iterator find(const SaleLine &line) const;

    std::vector<Entry> _entries;
};
