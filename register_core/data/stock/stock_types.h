#pragma once

#include "domain/base/timestamp.h"

#include <QDate>
#include <QString>

#include <optional>

class TransferReference;

// What moved stock. Keys travel in `inventory.movement` payloads and stand in the kardex.
enum class InventoryMovementType {
    inbound,
    outbound,
    shrinkage,
    adjustment,
    sale,
    refund,
    transfer, // outgoing; an incoming transfer is recorded as `inbound`
};

QString inventoryMovementTypeKey(InventoryMovementType type);
QString inventoryMovementTypeLabel(InventoryMovementType type);
// Throws StateError for any other key: an unknown type must not become stock in or out.
InventoryMovementType inventoryMovementTypeFromKey(const QString &key);
// The signed stock effect of a quantity: a count adjustment keeps its sign, every other type
// fixes the direction.
double deltaFor(InventoryMovementType type, double quantity);

// Why a person moved stock by hand; only its key is stored, in the movement's reference.
enum class InventoryReason {
    purchase,
    customerReturn,
    transferIn,
    supplierReturn,
    ownUse,
    transferOut,
    damaged,
    expired,
    theft,
    physicalCount,
    other,
};

QString inventoryReasonKey(InventoryReason reason);
QString inventoryReasonLabel(InventoryReason reason);
// Nothing for absent or unknown text.
std::optional<InventoryReason> inventoryReasonFromKey(const std::optional<QString> &key);

// Which unit cost the business reports: the running average or the last one paid.
enum class CostingMethod {
    average,
    last,
};

QString costingMethodKey(CostingMethod method);
QString costingMethodLabel(CostingMethod method);
// `average` for absent or unknown text.
CostingMethod costingMethodFromKey(const std::optional<QString> &key);

// One row of the kardex. `expiresAt` and `lot` are known only on the value a recording returns.
struct InventoryMovement
{
    QString id;
    QString productId;
    InventoryMovementType type = InventoryMovementType::inbound;
    std::optional<QDate> expiresAt;
    std::optional<QString> lot;
    double quantity = 0; // as it travels: positive but for a signed count adjustment
    double delta = 0;    // what really reached the stock
    double balance = 0;  // the stock after the movement
    std::optional<qint64> unitCost;
    std::optional<QString> reference;
    std::optional<QString> userName;
    Timestamp occurredAt;

    // The transfer this movement sends or receives, when its reference names one.
    std::optional<TransferReference> transfer() const;

    bool operator==(const InventoryMovement &) const = default;
};

// A product at or near the end of its stock.
struct RunningOutItem
{
    QString productId;
    double quantity = 0;
    double minStock = 0;
    double dailyRate = 0;

    bool operator==(const RunningOutItem &) const = default;
};

// Stock that arrived with an expiry or a lot code and is not used up yet.
struct StockLot
{
    QString productId;
    double remaining = 0;
    std::optional<QDate> expiresAt;
    std::optional<QString> lotCode;

    // Whole days from `today` to the expiry, negative once expired; nothing without expiry.
    std::optional<qint64> daysLeft(const QDate &today) const;

    bool operator==(const StockLot &) const = default;
};

// A product and an amount of it: a sale line, a line to put back, a deduction.
struct ProductQuantity
{
    QString productId;
    double quantity = 0;

    bool operator==(const ProductQuantity &) const = default;
};
