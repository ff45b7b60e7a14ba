#include "domain/catalog/product_draft.h"

Product ProductDraft::toProduct() const
{
    Product product;
    product.id = id;
    product.code = code;
    product.description = description;
    product.price = price;
    product.cost = cost;
    product.wholesalePrice = wholesalePrice;
    product.wholesaleMinQuantity = wholesaleMinQuantity;
    product.unit = unit;
    product.department = department;
    product.minStock = minStock;
    product.taxRate = taxRate;
    product.taxExempt = taxExempt;
    product.requiresId = requiresId.value_or(false);
    if (note && !note->trimmed().isEmpty()) {
        product.note = note->trimmed();
    }
    return product;
}
