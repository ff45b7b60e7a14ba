#include "domain/catalog/product_draft.h"

Json ProductDraft::toPayload() const
{
    Json payload = Json::object();
    payload["productId"] = id.toStdString();
    payload["code"] = code.toStdString();
    payload["description"] = description.toStdString();
    if (department && !department->isEmpty()) {
        payload["department"] = department->toStdString();
    }
    payload["unit"] = unit.toStdString();
    payload["price"] = price;
    if (wholesalePrice && *wholesalePrice > 0) {
        payload["wholesalePrice"] = *wholesalePrice;
    }
    payload["cost"] = cost;
    payload["minStock"] = minStock;
    payload["active"] = active;
    if (wholesaleMinQuantity > 0) {
        payload["wholesaleMinQuantity"] = wholesaleMinQuantity;
    }
    if (taxExempt) {
        payload["taxExempt"] = true;
    } else if (taxRate) {
        payload["taxRate"] = *taxRate;
    }
    if (imageSha256) {
        payload["imageSha256"] = imageSha256->toStdString();
    }
    if (requiresId) {
        payload["requiresId"] = *requiresId;
    }
    if (note) {
        payload["note"] = note->trimmed().toStdString();
    }
    return payload;
}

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
