#pragma once

#include "data/held_sales/price_change_marks.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class SaleLine;

// Whether the line is the very object an identity was taken from (SaleLine::identity).
bool isSameLine(const std::weak_ptr<const void> &identity, const SaleLine &line);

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
// the catalogue, restored from a parked ticket) starts without one, and a dropped line's record
// is forgotten with it. The one table that the price-change dialog writes and that the sale
// recording and held sales read.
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
        std::weak_ptr<const void> line;
        PriceOverride record;
    };

    std::vector<Entry>::iterator find(const SaleLine &line);
    std::vector<Entry>::const_iterator find(const SaleLine &line) const;
    void forgetDroppedLines();

    std::vector<Entry> _entries;
};
