#pragma once

#include "data/database/statement_cache.h"
#include "data/stock/stock_costs.h"
#include "data/stock/stock_lots.h"
#include "data/stock/stock_types.h"
#include "domain/base/json.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
}

class Clock;
class Event;
class UlidGenerator;

// What a person (or a delivery) says about a movement typed by hand.
struct MovementDetails
{
    std::optional<Timestamp> at{}; // now when absent
    std::optional<QString> by{};   // the cashier with the open shift
    std::optional<QDate> expiresAt{};
    std::optional<QString> lotCode{};
    std::optional<InventoryReason> reason{};
    std::optional<qint64> unitCost{};
};

// Everything the one movement step needs; every change of stock passes through it.
struct StockChange
{
    double delta = 0;
    std::optional<Timestamp> at; // now when absent
    QString productId;
    double quantity = 0;
    InventoryMovementType type = InventoryMovementType::inbound;
    std::optional<qint64> unitCost;
    std::optional<QString> reference;
    std::optional<QString> userName;
    std::optional<QDate> expiresAt;
    std::optional<QString> lotCode;
    // A piece of a sale leaves at the stock's own unit cost under this method, read with the new
    // quantity, in place of `unitCost`.
    std::optional<CostingMethod> stockCostBy{};
};

// Units of each product that one sold unit of a product takes off the shelf: its kit's components,
// or the product itself; none for a product this register does not know.
using UnitsPerSold = std::function<std::vector<ProductQuantity>(const QString &productId)>;

// The register's inventory: quantities on hand, the kardex of movements with the balance after
// each, lots, unit costs and transfers, and the stock effects of the other registers of the branch.
class StockSqlite final
{
public:
    StockSqlite(SQLite::Database &connection, const Clock &clock, UlidGenerator &ids);

    // Creates the inventory tables; runs once before any other use of a database.
    void migrate();

    double quantity(const QString &productId) const;
    // Adds `delta` to the quantity on hand and returns the new quantity; a decrease also uses up lots.
    double adjust(const QString &productId, double delta);
    // A movement typed by a person or a delivery. Throws ArgumentError when it would move nothing.
    InventoryMovement record(const QString &productId, InventoryMovementType type, double quantity,
                             const MovementDetails &details = {});
    void attachEvent(const QString &movementId, const QString &eventId);
    // The `inventory.movement` payload: optional keys only when set.
    static Json payloadFor(const InventoryMovement &movement);

    // The newest five movements of the product. Throws StateError on an unknown stored type.
    std::vector<InventoryMovement> kardex(const QString &productId) const;
    // At most 200 products at or below their minimum or with a week of cover or less.
    std::vector<RunningOutItem> runningOut() const;
    // Units sold per day over the last 14 days, by product.
    QHash<QString, double> dailyRates() const;
    double minimumFor(const QString &productId) const;

    CostingMethod costingMethod() const { return _costs.costingMethod(); }
    qint64 costFor(const QString &productId) const { return _costs.costFor(productId); }
    qint64 costFor(const QString &productId, CostingMethod method) const
    {
        return _costs.costFor(productId, method);
    }
    std::optional<qint64> costOfActive(const QString &productId, CostingMethod method) const
    {
        return _costs.costOfActive(productId, method);
    }
    std::vector<StockLot> lotsOf(const QString &productId) const { return _lots.lotsOf(productId); }
    std::vector<StockLot> expiringWithin(int days) const { return _lots.expiringWithin(days); }

    // Sends stock to another branch. Throws ArgumentError when the quantity is not above 0.
    InventoryMovement sendTransfer(Timestamp at, const QString &productId, const QString &toBranchId,
                                   const QString &ref, double quantity);
    // Receives a transfer once: nothing when this register already has a movement of this product
    // with the same transfer reference.
    std::optional<InventoryMovement> receiveTransfer(const QString &fromBranchId, const QString &productId,
                                                     const QString &ref, std::optional<qint64> unitCost,
                                                     double quantity,
                                                     std::optional<Timestamp> at = std::nullopt);
    // The receipt of a pulled `inventory.movement` that sends a known product to `myBranchId`.
    std::optional<InventoryMovement> receiveTransferEvent(const QString &myBranchId, const Json &payload,
                                                          const QString &eventBranchId,
                                                          const QString &typeKey);

    // Takes a sale out of stock once per event id, the same way wherever it was rung up: one `sale`
    // movement per piece at the sale's time and the stock's cost, named after the receipt and the
    // cashier and attached to the event; what each product took is kept for its void or refund.
    // With `applyEffects` off the sale is only marked as handled. Returns the movements written.
    // One unit of work: the caller's transaction or savepoint when one is open (a failure is then
    // the caller's to roll back, as every road of events does), its own otherwise.
    int applySale(const Event &sale, bool applyEffects, const UnitsPerSold &unitsOf);
    // Applies the stock effect of another register's event of this branch exactly once; returns
    // the movements written. With `applyEffects` off the event is only marked as handled. One unit
    // of work, as `applySale`.
    int applyEvent(const Event &event, bool applyEffects, const QString &branchId, const QString &registerId,
                   const UnitsPerSold &unitsOf);
    // What to put back for a void (no `returned`) or refund of this register's own sale, following
    // how the sale was really deducted here.
    std::vector<ProductQuantity>
    returnsForOwnSale(const QString &receiptNumber,
                      const std::optional<std::vector<ProductQuantity>> &returned,
                      const std::vector<ProductQuantity> &sold) const;

    // The single movement step behind every change of stock: quantity, lots, costs, kardex row,
    // the row attached to `eventId` when one is given.
    InventoryMovement applyChange(const StockChange &change,
                                  const std::optional<QString> &eventId = std::nullopt);

private:
    struct Adjusted
    {
        double quantity = 0;
        std::optional<qint64> stockCost;
    };
    // `adjust`, with the stock's unit cost under `stockCostBy` when one is asked for.
    Adjusted adjustReading(const QString &productId, double delta, std::optional<CostingMethod> stockCostBy);

    SQLite::Database &_connection;
    const Clock &_clock;
    UlidGenerator &_ids;
    StockCosts _costs;
    StockLots _lots;
    // The statements of every sale line; reading a quantity keeps them too.
    mutable StatementCache _statements;
};
