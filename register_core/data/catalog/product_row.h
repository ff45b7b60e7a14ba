#pragma once

#include "domain/catalog/product.h"

#include <string>

namespace SQLite {
class Statement;
}

// The columns of `products` a `Product` is made of, in the order every product query selects
// them: the reader takes each by its position, which spares a look-up by name per column and row.
enum class ProductColumn {
    id,
    code,
    description,
    unit,
    price,
    wholesalePrice,
    branchPrice,
    branchWholesalePrice,
    cost,
    wholesaleMinQuantity,
    minStock,
    taxRate,
    taxExempt,
    requiresId,
    department,
    imageSha256,
    imageUrl,
    note,
};

// The column of `products` each `ProductColumn` reads, by its name.
const char *productColumnName(ProductColumn column);
// The select list of those columns in their order, each after `alias` ("p." or nothing).
std::string productColumns(const char *alias = "");
// Reads a row selected with `productColumns`; the branch price wins over the catalogue's.
Product productOfRow(const SQLite::Statement &row);
