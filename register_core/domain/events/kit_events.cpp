/*
 * Writes a kit with its components as an event payload and reads it back, keeping the component
 * order.
 */
#include "domain/events/kit_events.h"

Json kitSavedPayload(const Kit &kit)
{
    Json list = Json::array();
    for (const KitComponent &component : kit.components) {
        Json json = Json::object();
        json["productId"] = jsonValue(component.productId);
        json["quantity"] = component.quantity;
        list.push_back(std::move(json));
    }
    Json payload = Json::object();
    payload["productId"] = jsonValue(kit.productId);
    payload["components"] = std::move(list);
    payload["active"] = kit.active;
    return payload;
}

Kit kitSavedFromJson(const Json &payload)
{
    Kit kit;
    kit.productId = jsonString(payload, "productId");
    kit.active = jsonOptionalBool(payload, "active").value_or(true);
    if (payload.contains("components") && !payload.at("components").is_null()) {
        for (const Json &item : jsonArray(payload, "components")) {
            // Both keys are needed on every component, so one bad entry fails the whole read
            // instead of dropping out of the kit. A product listed twice stays as two components.
            kit.components.push_back({jsonString(item, "productId"), jsonNumber(item, "quantity")});
        }
    }
    return kit;
}
