/*
 * Holds the rules of a stock adjustment apart from its widgets: which types and reasons exist, how
 * quantities are read and written, and when a movement may be registered. StockAdjustLogic keeps
 * the raw texts and reads them when a difference or result is asked for. Its submit checks
 * quantity, then whole pieces, then cost, stopping at the first failure with a message in
 * `_error`. A count yields a signed difference from the system quantity, other types the amount
 * typed.
 */
#include "ui/products/stock_adjust_logic.h"

#include "data/stock/transfer_reference.h"

#include <cmath>

namespace {

bool measuredByWeightOrVolume(const QString &unit)
{
    return unit == QLatin1String("kg") || unit == QLatin1String("liter");
}

std::optional<double> readFinite(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::vector<InventoryMovementType> stockAdjustTypes()
{
    return {InventoryMovementType::inbound, InventoryMovementType::outbound, InventoryMovementType::shrinkage,
            InventoryMovementType::adjustment};
}

// The first reason of each list is the preselected one, and callers take front() unchecked, so no
// branch may return an empty list.
std::vector<InventoryReason> stockAdjustReasons(InventoryMovementType type)
{
    using R = InventoryReason;
    switch (type) {
    case InventoryMovementType::inbound:
        return {R::purchase, R::customerReturn, R::transferIn, R::other};
    case InventoryMovementType::outbound:
        return {R::supplierReturn, R::ownUse, R::transferOut, R::other};
    case InventoryMovementType::shrinkage:
        return {R::damaged, R::expired, R::theft, R::other};
    case InventoryMovementType::adjustment:
        return {R::physicalCount, R::other};
    default:
        return {R::other};
    }
}

QString quantitySuffix(const QString &unit)
{
    if (unit == QLatin1String("kg")) {
        return QStringLiteral("kg");
    }
    if (unit == QLatin1String("liter")) {
        return QStringLiteral("l");
    }
    if (unit == QLatin1String("service")) {
        return QString();
    }
    return QStringLiteral("pz");
}

QString formatQuantity(const QString &unit, double quantity)
{
    // Weight and volume start with three decimals, other units with none when whole and two
    // otherwise. Trailing zeros then go: 1.25 kg passes through "1.250" to "1.25 kg", and 2.5
    // pieces through "2.50" to "2.5 pz".
    const int decimals = measuredByWeightOrVolume(unit) ? 3 : (quantity == std::floor(quantity) ? 0 : 2);
    QString number = QString::number(quantity, 'f', decimals);
    // Zeros are trimmed only after a decimal point; without this test "10" would become "1".
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0'))) {
            number.chop(1);
        }
        if (number.endsWith(QLatin1Char('.'))) {
            number.chop(1);
        }
    }
    // A tiny negative such as -0.0004 kg can round to "-0.000" and be trimmed to "-0", so the sign
    // is dropped.
    if (number == QLatin1String("-0")) {
        number = QStringLiteral("0");
    }
    const QString suffix = quantitySuffix(unit);
    return suffix.isEmpty() ? number : number + QLatin1Char(' ') + suffix;
}

QString movementDescription(const InventoryMovement &movement)
{
    // The most specific reading wins: transfer, then sale, then a known reason key. Testing for
    // the plain reference earlier would show stored keys instead of their labels.
    if (const std::optional<TransferReference> transfer = TransferReference::parse(movement.reference)) {
        return (transfer->direction() == TransferDirection::outgoing ? QStringLiteral("A sucursal ")
                                                                     : QStringLiteral("De sucursal "))
               + transfer->branchId();
    }
    if (movement.type == InventoryMovementType::sale) {
        return movement.reference ? QStringLiteral("Venta ") + *movement.reference : QStringLiteral("Venta");
    }
    if (const std::optional<InventoryReason> reason = inventoryReasonFromKey(movement.reference)) {
        return inventoryReasonLabel(*reason);
    }
    if (movement.reference) {
        return *movement.reference;
    }
    return inventoryMovementTypeLabel(movement.type);
}

std::optional<double> readAdjustQuantity(const QString &text)
{
    QString normalized = text;
    // In a quantity the comma is a decimal separator: "1,5" reads as 1.5.
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    return readFinite(normalized);
}

// The default cost is held in hundredths and shown as text with two decimals, so 1250 becomes
// "12.50"; an absent one becomes "0.00".
StockAdjustLogic::StockAdjustLogic(QString unit, double systemQuantity, InventoryMovementType initialType,
                                   std::optional<qint64> defaultUnitCost)
    : unitCostText(QString::number(static_cast<double>(defaultUnitCost.value_or(0)) / 100.0, 'f', 2))
    , _unit(std::move(unit))
    , _systemQuantity(systemQuantity)
    , _type(initialType)
    , _reason(stockAdjustReasons(initialType).front())
{
}

void StockAdjustLogic::selectType(InventoryMovementType type)
{
    _type = type;
    // The previous reason may not exist for the new type, so it returns to that type's first one.
    _reason = stockAdjustReasons(type).front();
    _error.reset();
}

void StockAdjustLogic::setQuantityText(const QString &text)
{
    quantityText = text;
    _error.reset();
}

QString StockAdjustLogic::quantityLabel() const
{
    return _type == InventoryMovementType::adjustment ? QStringLiteral("Cuántos contaste")
                                                      : QStringLiteral("Cantidad");
}

std::optional<CountDifference> StockAdjustLogic::difference() const
{
    if (_type != InventoryMovementType::adjustment) {
        return std::nullopt;
    }
    const std::optional<double> typed = readAdjustQuantity(quantityText);
    if (!typed) {
        return std::nullopt;
    }
    // The sign follows count minus system: 10 counted against 12 gives "Diferencia: -2 pz" and -1.
    // The plus is added by hand because number formatting writes only the minus.
    const double d = *typed - _systemQuantity;
    if (d == 0) {
        return CountDifference{QStringLiteral("Cuadra con el sistema"), 0};
    }
    return CountDifference{QStringLiteral("Diferencia: ") + (d > 0 ? QStringLiteral("+") : QString())
                               + formatQuantity(_unit, d),
                           d > 0 ? 1 : -1};
}

std::optional<StockAdjustResult> StockAdjustLogic::submit()
{
    const bool count = _type == InventoryMovementType::adjustment;
    const bool inbound = _type == InventoryMovementType::inbound;
    const std::optional<double> typed = readAdjustQuantity(quantityText);
    // Zero is a valid count, as the shelf may be empty, but not a valid amount to move.
    if (!typed || *typed < 0 || (!count && *typed == 0)) {
        _error = count ? QStringLiteral("Captura cuántos contaste")
                       : QStringLiteral("Captura una cantidad mayor que cero");
        return std::nullopt;
    }
    if (!measuredByWeightOrVolume(_unit) && *typed != std::floor(*typed)) {
        _error = QStringLiteral("Este producto se cuenta por pieza");
        return std::nullopt;
    }
    // A count of 10 against 12 in the system gives -2. Other types stay positive, and the type
    // tells the direction.
    const double quantity = count ? *typed - _systemQuantity : *typed;
    if (count && quantity == 0) {
        _error = QStringLiteral("El conteo cuadra con el sistema: no hay nada que ajustar");
        return std::nullopt;
    }
    std::optional<qint64> unitCost;
    // Blank cost text leaves the cost absent, which is distinct from a cost of 0.
    if (inbound && !unitCostText.trimmed().isEmpty()) {
        QString cost = unitCostText;
        // Here the comma groups thousands, unlike in quantities: "1,250.50" reads as 1250.50 and
        // is stored as 125050.
        cost.remove(QLatin1Char(','));
        const std::optional<double> value = readFinite(cost);
        if (!value || *value < 0) {
            _error = QStringLiteral("El costo no es un importe válido");
            return std::nullopt;
        }
        // Rounding comes before the cast because the product can fall just short: 19.99 times 100
        // is slightly under 1999 in binary and would be cut to 1998.
        unitCost = static_cast<qint64>(std::round(*value * 100.0));
    }
    StockAdjustResult result{.type = _type, .quantity = quantity, .reason = _reason, .unitCost = unitCost};
    // Expiry and lot are copied for incoming goods alone, so values left over from an earlier type
    // choice cannot reach another movement. A blank lot stays absent.
    if (inbound) {
        result.expiry = expiry;
        const QString lot = lotCodeText.trimmed();
        if (!lot.isEmpty()) {
            result.lotCode = lot;
        }
    }
    return result;
}
