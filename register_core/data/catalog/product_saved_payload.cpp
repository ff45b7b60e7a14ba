#include "product_saved_payload.h"

ProductSavedPayload ProductSavedPayload::read(const Json &payload)
{
    ProductSavedPayload read;
    read.productId = jsonString(payload, "productId");
    read.code = jsonString(payload, "code");
    read.description = jsonString(payload, "description");
    read.price = jsonInt(payload, "price");
    read.cost = jsonInt(payload, "cost");
    read.wholesalePrice = jsonOptionalInt(payload, "wholesalePrice");
    read.wholesaleMinQuantity = jsonOptionalNumber(payload, "wholesaleMinQuantity");
    read.unit = jsonOptionalString(payload, "unit").value_or(QStringLiteral("unit"));
    read.department = jsonOptionalString(payload, "department");
    read.minStock = jsonOptionalNumber(payload, "minStock").value_or(0);
    read.active = jsonOptionalBool(payload, "active").value_or(true);
    read.taxRate = jsonOptionalTruncated(payload, "taxRate");
    read.taxExempt = jsonOptionalBool(payload, "taxExempt").value_or(false);
    read.carriesImageSha256 = payload.contains("imageSha256");
    read.imageSha256 = jsonOptionalString(payload, "imageSha256");
    read.imageUrl = jsonOptionalString(payload, "imageUrl");
    if (payload.contains("requiresId")) {
        read.requiresId = jsonOptionalBool(payload, "requiresId").value_or(false);
    }
    read.carriesNote = payload.contains("note");
    if (read.carriesNote) {
        read.note = jsonOptionalString(payload, "note");
    }
    return read;
}
