#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "domain/catalog/product.h"
#include "domain/sale/cart.h"
#include "domain/sale/discount.h"

#include <QString>

#include <optional>
#include <vector>

class PriceChangeMarks;

// A line's manual price change: the unit price before it and who made it.
struct HeldPriceChange
{
    qint64 originalUnitPrice = 0;
    QString priceChangedBy;

    bool operator==(const HeldPriceChange &) const = default;
};

// One parked cart line, with a snapshot of its product.
struct HeldSaleLine
{
    Product product;
    double quantity = 0;
    qint64 unitPrice = 0; // as the line had it, a manual price included
    std::optional<Discount> discount;
    std::optional<HeldPriceChange> priceChange;

    Json toJson() const;
    // Throws TypeError naming a required key that is missing or mistyped.
    static HeldSaleLine fromJson(const Json &object);

    bool operator==(const HeldSaleLine &) const = default;
};

// A ticket parked on this register; it never leaves it.
struct HeldSale
{
    QString id;
    QString label;
    std::vector<HeldSaleLine> lines;
    Timestamp heldAt;
    std::optional<QString> note;
    std::optional<QString> customerId;
    std::optional<QString> shiftId;
    std::optional<Discount> ticketDiscount;
    qint64 total = 0;

    // Loads the sale into the cart at its held prices: each line takes the catalogue's current
    // product, or the snapshot when the product is gone, and keeps its manual price mark.
    void restoreInto(Cart &cart, const Cart::ProductLookup &lookup, PriceChangeMarks &marks) const;
};
