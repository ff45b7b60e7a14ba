/*
 * Converts product changes between their in-memory form and JSON, both for the product itself and
 * for a branch's own prices. Writing leaves out optional keys the draft does not state, and
 * reading keeps track of several such gaps through empty optionals and the two carries flags.
 */
#include "domain/events/product_events.h"

#include "domain/catalog/product_draft.h"
#include "domain/catalog/product_json.h"

Json productSavedPayload(const ProductDraft &draft)
{
    Json payload = Json::object();
    payload["productId"] = draft.id.toStdString();
    payload["code"] = draft.code.toStdString();
    payload["description"] = draft.description.toStdString();
    // An empty department is left out just like an unset one, as are a wholesale price and a
    // wholesale minimum of zero.
    if (draft.department && !draft.department->isEmpty()) {
        payload["department"] = draft.department->toStdString();
    }
    payload["unit"] = draft.unit.toStdString();
    payload["price"] = draft.price;
    if (draft.wholesalePrice && *draft.wholesalePrice > 0) {
        payload["wholesalePrice"] = *draft.wholesalePrice;
    }
    payload["cost"] = draft.cost;
    payload["minStock"] = draft.minStock;
    payload["active"] = draft.active;
    if (draft.wholesaleMinQuantity > 0) {
        payload["wholesaleMinQuantity"] = draft.wholesaleMinQuantity;
    }
    // Exemption wins over a rate: a draft with both writes taxExempt alone. With neither, no tax
    // key is written and the reader gets false and no rate.
    if (draft.taxExempt) {
        payload["taxExempt"] = true;
    } else if (draft.taxRate) {
        payload["taxRate"] = *draft.taxRate;
    }
    // Here the optional alone decides, so an empty text is still written and the reader sees the
    // key as carried.
    if (draft.imageSha256) {
        payload["imageSha256"] = draft.imageSha256->toStdString();
    }
    if (draft.requiresId) {
        payload["requiresId"] = *draft.requiresId;
    }
    // A note of spaces alone goes out as empty text, which still counts as a note carried.
    if (draft.note) {
        payload["note"] = draft.note->trimmed().toStdString();
    }
    return payload;
}

ProductSaved ProductSaved::fromJson(const Json &payload)
{
    ProductSaved read;
    read.product = productFromJson(payload);
    read.wholesaleMinQuantity = jsonOptionalNumber(payload, "wholesaleMinQuantity");
    read.active = jsonOptionalBool(payload, "active").value_or(true);
    read.taxRate = jsonOptionalTruncated(payload, "taxRate");
    read.taxExempt = jsonOptionalBool(payload, "taxExempt").value_or(false);
    // Presence alone sets this flag, whatever the value, so silence about the image can be told
    // from a statement.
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

Json ProductBranchPrice::toJson() const
{
    Json payload = Json::object();
    payload["productId"] = productId.toStdString();
    payload["price"] = price ? Json(*price) : Json(nullptr);
    if (wholesalePrice) {
        payload["wholesalePrice"] = *wholesalePrice;
    }
    return payload;
}

ProductBranchPrice ProductBranchPrice::fromJson(const Json &payload)
{
    return {jsonString(payload, "productId"), jsonOptionalTruncated(payload, "price"),
            jsonOptionalTruncated(payload, "wholesalePrice")};
}
