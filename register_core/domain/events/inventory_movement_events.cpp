/*
 * Reads the fields of an inventory movement from its JSON at the moment they are asked for,
 * keeping no more than a pointer to the payload. Nothing is checked up front, so a bad field shows
 * itself when it is read, and the payload must outlive the view.
 */
#include "domain/events/inventory_movement_events.h"

#include "domain/events/payload_values.h"

std::optional<QString> InventoryMovementView::productId() const
{
    return jsonOptionalString(*_payload, "productId");
}

QString InventoryMovementView::requiredProductId() const
{
    return jsonString(*_payload, "productId");
}

std::optional<QString> InventoryMovementView::type() const
{
    return jsonOptionalString(*_payload, "type");
}

QString InventoryMovementView::requiredType() const
{
    return jsonString(*_payload, "type");
}

double InventoryMovementView::quantity() const
{
    return jsonNumber(*_payload, "quantity");
}

std::optional<qint64> InventoryMovementView::unitCost() const
{
    // The order of the two tests matters: at() throws on a missing key, so contains() has to come
    // first.
    if (!_payload->contains("unitCost") || _payload->at("unitCost").is_null()) {
        return std::nullopt;
    }
    return jsonRounded(*_payload, "unitCost");
}

std::optional<QString> InventoryMovementView::reference() const
{
    return jsonOptionalString(*_payload, "reference");
}

std::optional<QString> InventoryMovementView::expiresAt() const
{
    return jsonOptionalString(*_payload, "expiresAt");
}

std::optional<QString> InventoryMovementView::lot() const
{
    return jsonOptionalString(*_payload, "lot");
}

std::optional<QString> InventoryMovementView::userName() const
{
    // Only a note on the movement: a name of another type never refuses the movement.
    return payloadString(*_payload, "userName");
}
