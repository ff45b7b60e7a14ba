#pragma once

#include "domain/base/json.h"
#include "domain/catalog/product.h"

// The product keys a written product carries ("productId", "code", "description", "price", "cost",
// "wholesalePrice", "wholesaleMinQuantity", "unit", "department", "minStock"), read the same way
// wherever a product is written whole; its other fields keep their defaults. Throws TypeError
// naming the first key that is missing or of the wrong type.
Product productFromJson(const Json &object);
