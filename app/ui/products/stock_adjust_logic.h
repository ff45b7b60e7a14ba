#pragma once

#include "data/stock/stock_types.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// What the stock adjustment dialog hands back when the person registers a movement.
struct StockAdjustResult
{
    InventoryMovementType type = InventoryMovementType::inbound;
    // For a count, counted minus system (signed, never 0); otherwise the typed quantity (above 0).
    double quantity = 0;
    InventoryReason reason = InventoryReason::other;
    std::optional<qint64> unitCost{};
    std::optional<QDate> expiry{};
    std::optional<QString> lotCode{};

    bool operator==(const StockAdjustResult &) const = default;
};

// The movement types the dialog offers, in their order.
std::vector<InventoryMovementType> stockAdjustTypes();
// The reasons offered for a type; the first one is preselected.
std::vector<InventoryReason> stockAdjustReasons(InventoryMovementType type);
// "2.5 kg", "3 l", "2 pz", "1" (a service has no suffix).
QString formatQuantity(const QString &unit, double quantity);
// The unit's suffix alone: "pz", "kg", "l", or empty.
QString quantitySuffix(const QString &unit);
// How a stored movement reads in a stock card.
QString movementDescription(const InventoryMovement &movement);

// The difference line of a count: its text and whether it is even, above or below.
struct CountDifference
{
    QString text;
    int sign = 0;
};

// The decisions of the stock adjustment dialog: the chosen type and reason, the typed texts, and
// the checks a movement passes before it leaves the dialog.
class StockAdjustLogic final
{
public:
    StockAdjustLogic(QString unit, double systemQuantity, InventoryMovementType initialType,
                     std::optional<qint64> defaultUnitCost);

    InventoryMovementType type() const { return _type; }
    InventoryReason reason() const { return _reason; }
    const QString &unit() const { return _unit; }
    double systemQuantity() const { return _systemQuantity; }
    const std::optional<QString> &error() const { return _error; }

    void selectType(InventoryMovementType type);
    void selectReason(InventoryReason reason) { _reason = reason; }
    void setQuantityText(const QString &text);
    void clearError() { _error.reset(); }

    QString quantityLabel() const;
    // Only for a count whose typed text reads as a number.
    std::optional<CountDifference> difference() const;
    // The movement, or none with the error set.
    std::optional<StockAdjustResult> submit();

    QString quantityText{};
    QString unitCostText{};
    QString lotCodeText{};
    std::optional<QDate> expiry{};

private:
    QString _unit;
    double _systemQuantity;
    InventoryMovementType _type;
    InventoryReason _reason;
    std::optional<QString> _error{};
};

// A decimal comma reads as a point; anything that is not a finite number reads as none.
std::optional<double> readAdjustQuantity(const QString &text);
