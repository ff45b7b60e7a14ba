/*
 * Translates movement types, reasons and costing methods between their enum values, the stable
 * keys that are stored or sent, and the Spanish labels people read. One table per enum serves both
 * directions, so a key is written in one place. Unknown text is treated by what it could damage: a
 * movement type throws, a reason becomes nothing, and a costing method falls back to the average.
 * The sign rule for stock and two small readings of movements and lots complete it.
 */
#include "stock_types.h"

#include "data/stock/transfer_reference.h"
#include "domain/base/errors.h"
#include "domain/base/keyed_enum.h"

#include <cmath>

namespace {

// Each row holds value, key and label. A changed key would leave stored rows and events with the
// old one unreadable, while a label can be reworded freely.
constexpr KeyedTable<InventoryMovementType, 7> movementTypes{{
    {InventoryMovementType::inbound, "in", "Entrada"},
    {InventoryMovementType::outbound, "out", "Salida"},
    {InventoryMovementType::shrinkage, "shrinkage", "Merma"},
    {InventoryMovementType::adjustment, "adjustment", "Conteo físico"},
    {InventoryMovementType::sale, "sale", "Venta"},
    {InventoryMovementType::refund, "refund", "Devolución"},
    {InventoryMovementType::transfer, "transfer", "Traspaso"},
}};
// A row out of the enum's order stops the build, so a new enumerator goes in the same place in
// both lists.
static_assert(inDeclarationOrder(movementTypes));

constexpr KeyedTable<InventoryReason, 11> reasons{{
    {InventoryReason::purchase, "purchase", "Compra a proveedor"},
    {InventoryReason::customerReturn, "customer_return", "Devolución de cliente"},
    {InventoryReason::transferIn, "transfer_in", "Traspaso recibido"},
    {InventoryReason::supplierReturn, "supplier_return", "Devolución a proveedor"},
    {InventoryReason::ownUse, "own_use", "Consumo de la tienda"},
    {InventoryReason::transferOut, "transfer_out", "Traspaso enviado"},
    {InventoryReason::damaged, "damaged", "Producto dañado"},
    {InventoryReason::expired, "expired", "Caducado"},
    {InventoryReason::theft, "theft", "Robo o extravío"},
    {InventoryReason::physicalCount, "physical_count", "Conteo físico"},
    {InventoryReason::other, "other", "Otro"},
}};
static_assert(inDeclarationOrder(reasons));

constexpr KeyedTable<CostingMethod, 2> costingMethods{{
    {CostingMethod::average, "average", "Costo promedio"},
    {CostingMethod::last, "last", "Último costo"},
}};
static_assert(inDeclarationOrder(costingMethods));

} // namespace

QString inventoryMovementTypeKey(InventoryMovementType type)
{
    return keyIn(movementTypes, type);
}

QString inventoryMovementTypeLabel(InventoryMovementType type)
{
    return labelIn(movementTypes, type);
}

InventoryMovementType inventoryMovementTypeFromKey(const QString &key)
{
    if (const std::optional<InventoryMovementType> type = valueOfKey(movementTypes, key)) {
        return *type;
    }
    throw StateError(QString::fromUtf8("Tipo de movimiento de inventario desconocido: «%1»").arg(key));
}

// The sign given matters for a count alone: -3 stays -3 as an adjustment, but becomes 3 as a
// refund and -3 as a sale.
double deltaFor(InventoryMovementType type, double quantity)
{
    switch (type) {
    case InventoryMovementType::inbound:
    case InventoryMovementType::refund:
        return std::abs(quantity);
    case InventoryMovementType::adjustment:
        return quantity;
    case InventoryMovementType::outbound:
    case InventoryMovementType::shrinkage:
    case InventoryMovementType::sale:
    case InventoryMovementType::transfer:
        // There is no default case, so a compiler can warn when a new type has not been given a
        // direction.
        break;
    }
    return -std::abs(quantity);
}

QString inventoryReasonKey(InventoryReason reason)
{
    return keyIn(reasons, reason);
}

QString inventoryReasonLabel(InventoryReason reason)
{
    return labelIn(reasons, reason);
}

std::optional<InventoryReason> inventoryReasonFromKey(const std::optional<QString> &key)
{
    return key ? valueOfKey(reasons, *key) : std::nullopt;
}

QString costingMethodKey(CostingMethod method)
{
    return keyIn(costingMethods, method);
}

QString costingMethodLabel(CostingMethod method)
{
    return labelIn(costingMethods, method);
}

CostingMethod costingMethodFromKey(const std::optional<QString> &key)
{
    // Absent and unrecognised keys both end as an empty optional here, which lets one fallback
    // serve the two.
    const std::optional<CostingMethod> method = key ? valueOfKey(costingMethods, *key) : std::nullopt;
    return method.value_or(CostingMethod::average);
}

std::optional<TransferReference> InventoryMovement::transfer() const
{
    return TransferReference::parse(reference);
}

// An expiry of today gives 0, yesterday's gives -1.
std::optional<qint64> StockLot::daysLeft(const QDate &today) const
{
    if (!expiresAt) {
        return std::nullopt;
    }
    return today.daysTo(*expiresAt);
}
