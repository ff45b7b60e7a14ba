#pragma once

#include "domain/catalog/product.h"
#include "domain/sale/discount.h"

#include <memory>
#include <optional>

// One line of the sale in progress. The product is shared, not copied, so pricing a long cart on
// every screen rebuild stays cheap.
class SaleLine final
{
public:
    SaleLine(Product product, double quantity, qint64 unitPrice,
             std::optional<Discount> discount = std::nullopt);

    const Product &product() const { return *_product; }

    // Units, or kilograms or litres for bulk products.
    double quantity;
    // Tax included; the product's price for the quantity unless changed by hand.
    qint64 unitPrice;
    std::optional<Discount> discount;

    // Still at the catalogue price for its quantity, that is, not priced by hand.
    bool hasCatalogPrice() const { return unitPrice == _product->unitPriceFor(quantity); }

private:
    std::shared_ptr<const Product> _product;
};
