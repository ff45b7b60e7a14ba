/*
 * Converts between the draft a screen hands over and the catalogue product. The trip is not
 * lossless: toProduct() carries over no image or base prices, and draftOf() leaves the image, ID
 * requirement and note unstated so that saving keeps them.
 */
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

ProductDraft draftOf(const Product &product)
{
    ProductDraft draft;
    draft.id = product.id;
    draft.code = product.code;
    draft.description = product.description;
    // With a branch price of 900 over a base of 1000 the draft takes 1000; taking 900 would write
    // the branch price into the catalogue.
    draft.price = product.basePrice.value_or(product.price);
    draft.cost = product.cost;
    draft.wholesalePrice = product.baseWholesalePrice ? product.baseWholesalePrice : product.wholesalePrice;
    draft.wholesaleMinQuantity = product.wholesaleMinQuantity;
    draft.unit = product.unit;
    draft.department = product.department;
    draft.minStock = product.minStock;
    draft.taxRate = product.taxRate;
    draft.taxExempt = product.taxExempt;
    return draft;
}
