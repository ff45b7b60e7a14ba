/*
 * Moves the product into a shared constant object, which copies of the line then point to.
 */
#include "domain/sale/sale_line.h"

#include <utility>

SaleLine::SaleLine(Product product, double quantity, qint64 unitPrice, std::optional<Discount> discount)
    : quantity(quantity)
    , unitPrice(unitPrice)
    , discount(discount)
    , _product(std::make_shared<const Product>(std::move(product)))
{
}
