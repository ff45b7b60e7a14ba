#pragma once

#include "intelligence/si_product.h"

#include <optional>
#include <string>

// A product for the engine's tests: a name that picks its category, a price, a cost and a stock.
inline SiProduct productOf(std::string id, std::string department, std::int64_t price, std::int64_t cost,
                           double stock)
{
    SiProduct product;
    product.id = std::move(id);
    product.description = product.id;
    product.department = std::move(department);
    product.price = price;
    product.cost = cost;
    product.stock = stock;
    return product;
}
