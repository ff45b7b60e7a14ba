#pragma once

#include "domain/catalog/kit_combo.h"
#include "domain/catalog/product.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Cart;

// How much of one product a kit holds.
struct KitComponent
{
    QString productId;
    double quantity = 0;

    bool operator==(const KitComponent &) const = default;
};

// A catalogue product sold as one item but made of others: it carries the price, its components the stock.
// An inactive kit sells as a plain product.
struct Kit
{
    QString productId;
    std::vector<KitComponent> components;
    bool active = true;

    bool operator==(const Kit &) const = default;
};

using ProductById = std::function<std::optional<Product>(const QString &productId)>;
using KitByProductId = std::function<std::optional<Kit>(const QString &productId)>;

// The message of the first rule the kit breaks, or absent when it may be saved.
std::optional<QString> validateKit(const Kit &kit, const std::function<bool(const QString &)> &productExists,
                                   const std::function<bool(const QString &)> &isKit);
// Cost of the components; components whose product is gone add nothing.
qint64 kitCost(const Kit &kit, const ProductById &products);
// Whole kits the stock of the components allows; never below 0.
qint64 kitsAvailable(const Kit &kit, const std::function<double(const QString &)> &stockOf);
// The combos the cart may apply, in the kits' order: one per active kit whose own product is found
// (pass the catalogue's look-up of active products) with a price above 0, named and priced after it.
std::vector<KitCombo> kitCombosFor(const std::vector<Kit> &kits, const ProductById &activeProducts);
// The cart stock is deducted from: active kits replaced by their components (at price 0), every other
// line as it is; no customer, discounts, rounding, promotions or combos.
Cart expandKitsForStock(const Cart &cart, const ProductById &products, const KitByProductId &kitOf);
