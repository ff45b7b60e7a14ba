#pragma once

#include "domain/base/json.h"

#include <QString>

#include <optional>

// An "inventory.movement" payload for a reader that takes each field as far as it needs it, so a
// movement this register passes over is never refused for a field it does not use. Texts throw
// TypeError when present as anything but text; the required forms also when absent.
class InventoryMovementView final
{
public:
    explicit InventoryMovementView(const Json &payload)
        : _payload(&payload)
    {
    }

    std::optional<QString> productId() const;
    QString requiredProductId() const;
    std::optional<QString> type() const;
    QString requiredType() const;
    // Any JSON number; TypeError otherwise.
    double quantity() const;
    // Rounded to whole cents, halves away from zero; absent when missing or null.
    std::optional<qint64> unitCost() const;
    std::optional<QString> reference() const;
    // The expiry date's ISO text, as written.
    std::optional<QString> expiresAt() const;
    std::optional<QString> lot() const;
    // Who made a movement by hand; payloads written before it travelled have none, and a value that
    // is not text reads as none.
    std::optional<QString> userName() const;

private:
    const Json *_payload;
};
