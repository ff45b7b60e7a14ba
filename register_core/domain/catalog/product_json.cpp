/*
 * Builds a product from its JSON object, using the required readers for identity, price and cost
 * and the optional ones for the rest.
 */
#include "domain/catalog/product_json.h"

Product productFromJson(const Json &object)
{
    Product product;
    product.id = jsonString(object, "productId");
    product.code = jsonString(object, "code");
    product.description = jsonString(object, "description");
    product.price = jsonInt(object, "price");
    product.cost = jsonInt(object, "cost");
    product.wholesalePrice = jsonOptionalInt(object, "wholesalePrice");
    // An absent minimum becomes 0, which makes unitPriceFor() ignore any wholesale price.
    product.wholesaleMinQuantity = jsonOptionalNumber(object, "wholesaleMinQuantity").value_or(0);
    product.unit = jsonOptionalString(object, "unit").value_or(QStringLiteral("unit"));
    product.department = jsonOptionalString(object, "department");
    product.minStock = jsonOptionalNumber(object, "minStock").value_or(0);
    return product;
}
