/*
 * Turns an event's JSON into typed fields without touching storage, noting for some keys whether
 * they were present at all.
 */
#include "product_saved_payload.h"

ProductSavedPayload ProductSavedPayload::read(const Json &payload)
{
    ProductSavedPayload read;
    read.product = productFromJson(payload);
    read.wholesaleMinQuantity = jsonOptionalNumber(payload, "wholesaleMinQuantity");
    read.active = jsonOptionalBool(payload, "active").value_or(true);
    read.taxRate = jsonOptionalTruncated(payload, "taxRate");
    read.taxExempt = jsonOptionalBool(payload, "taxExempt").value_or(false);
    // Presence is kept apart from the value, because an empty optional alone does not say that the
    // key was absent.
    read.carriesImageSha256 = payload.contains("imageSha256");
    read.imageSha256 = jsonOptionalString(payload, "imageSha256");
    read.imageUrl = jsonOptionalString(payload, "imageUrl");
    // An absent key leaves this empty, while a present one that reads without error gives true or
    // false.
    if (payload.contains("requiresId")) {
        read.requiresId = jsonOptionalBool(payload, "requiresId").value_or(false);
    }
    read.carriesNote = payload.contains("note");
    if (read.carriesNote) {
        read.note = jsonOptionalString(payload, "note");
    }
    return read;
}
