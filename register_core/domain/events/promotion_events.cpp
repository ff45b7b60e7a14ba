/*
 * Converts promotions to and from their saved-event payload. Reading is strict about the ids, the
 * quantity and the price, but a bad end date or an hour out of range does not lose the promotion.
 * The deletion mark is only written: the reader returns a promotion and does not look at that key.
 */
#include "domain/events/promotion_events.h"

#include <algorithm>

namespace {

std::optional<QDate> promotionEndDate(const QString &text)
{
    // The first ten characters are enough for a full ISO timestamp to give its day, taken as
    // written with no time zone shift. An impossible day, such as 30 February, gives nothing.
    const QString day = text.trimmed().left(10);
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional(date) : std::nullopt;
}

} // namespace

Json promotionSavedPayload(const Promotion &promotion, PromotionDeletion deletion)
{
    Json payload = Json::object();
    payload["promotionId"] = jsonValue(promotion.id);
    payload["productId"] = jsonValue(promotion.productId);
    payload["kind"] = jsonValue(toKey(promotion.kind));
    payload["quantity"] = promotion.quantity;
    payload["price"] = promotion.price;
    payload["active"] = promotion.active;
    if (deletion == PromotionDeletion::yes) {
        payload["deleted"] = true;
    }
    if (promotion.endsAt) {
        payload["endsAt"] = jsonValue(promotion.endsAt->toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (promotion.origin) {
        payload["origin"] = jsonValue(*promotion.origin);
    }
    if (promotion.branchId) {
        payload["branchId"] = jsonValue(*promotion.branchId);
    }
    if (promotion.hourFrom) {
        payload["hourFrom"] = *promotion.hourFrom;
    }
    if (promotion.hourTo) {
        payload["hourTo"] = *promotion.hourTo;
    }
    return payload;
}

Promotion promotionSavedFromJson(const Json &payload)
{
    Promotion promotion;
    promotion.id = jsonString(payload, "promotionId");
    promotion.productId = jsonString(payload, "productId");
    promotion.kind = promotionKindFromKey(jsonOptionalString(payload, "kind"));
    promotion.quantity = jsonNumber(payload, "quantity");
    promotion.price = jsonRounded(payload, "price");
    promotion.active = jsonOptionalBool(payload, "active").value_or(true);
    // Only text is passed on, because jsonString would refuse a null and fail the whole promotion.
    if (payload.contains("endsAt") && payload.at("endsAt").is_string()) {
        promotion.endsAt = promotionEndDate(jsonString(payload, "endsAt"));
    }
    promotion.origin = jsonOptionalString(payload, "origin");
    promotion.branchId = jsonOptionalString(payload, "branchId");
    const auto hour = [&](const char *key) -> std::optional<int> {
        const std::optional<qint64> value = jsonOptionalTruncated(payload, key);
        // The clamp works on 64 bits before the cast: 4294967304 would turn into a believable 8 in
        // a 32-bit int, but here becomes 25. Likewise -5 becomes -1, so a wrong hour stays outside
        // the day instead of passing for a real one.
        return value ? std::optional(static_cast<int>(std::clamp<qint64>(*value, -1, 25))) : std::nullopt;
    };
    promotion.hourFrom = hour("hourFrom");
    promotion.hourTo = hour("hourTo");
    return promotion;
}
