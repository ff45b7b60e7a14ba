/*
 * Reads a product's unit cost by the configured costing method and updates the stored costs when
 * stock comes in. The reading methods share one query path that prefers the average or last cost
 * and falls back to the product's own cost. applyCost writes the average and last cost that those
 * reads later find, and it needs the stock level from before the movement.
 */
#include "stock_costs.h"

#include "data/sql_values.h"
#include "domain/base/money.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

StockCosts::StockCosts(SQLite::Database &connection)
    : _statements(connection)
{
}

CostingMethod StockCosts::costingMethod() const
{
    SQLite::Statement &query =
        _statements.prepared("SELECT costing_method FROM inventory_settings WHERE id = 1");
    ResetOnExit reset(query);
    return costingMethodFromKey(query.executeStep() ? optionalText(query.getColumn("costing_method"))
                                                    : std::nullopt);
}

qint64 StockCosts::costFor(const QString &productId) const
{
    return costFor(productId, costingMethod());
}

qint64 StockCosts::costFor(const QString &productId, CostingMethod method) const
{
    return costWhere("SELECT p.cost, c.average_cost, c.last_cost FROM products p"
                     " LEFT JOIN stock_costs c ON c.product_id = p.id WHERE p.id = ?",
                     productId, method)
        .value_or(0);
}

// Empty for a missing or inactive product, which keeps that case apart from a real cost of 0;
// costFor turns a missing product into 0.
std::optional<qint64> StockCosts::costOfActive(const QString &productId, CostingMethod method) const
{
    return costWhere("SELECT p.cost, c.average_cost, c.last_cost FROM products p"
                     " LEFT JOIN stock_costs c ON c.product_id = p.id WHERE p.id = ? AND p.active = 1",
                     productId, method);
}

// The SQL must take the product id as its only parameter and select product, average and last cost
// in that order from column 0.
std::optional<qint64> StockCosts::costWhere(const char *sql, const QString &productId,
                                            CostingMethod method) const
{
    SQLite::Statement &query = _statements.prepared(sql);
    ResetOnExit reset(query);
    query.bind(1, productId.toStdString());
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return chosenCost(query, 0, method);
}

qint64 StockCosts::chosenCost(const SQLite::Statement &row, int costColumn, CostingMethod method)
{
    const qint64 cost = row.getColumn(costColumn).getInt64();
    // With costColumn 0, `last` reads column 2 and any other method column 1. The LEFT JOIN leaves
    // both null for a product with no stored costs, and the product's cost is used.
    const int chosen = costColumn + (method == CostingMethod::last ? 2 : 1);
    return optionalInt(row.getColumn(chosen)).value_or(cost);
}

void StockCosts::applyCost(const QString &productId, qint64 unitCost, double before, double delta)
{
    // Written as a negation so that NaN is turned away too; stock going out changes neither cost.
    if (!(delta > 0)) {
        return;
    }
    // Stands when the product is not found, which makes the average equal to unitCost.
    qint64 old = unitCost;
    {
        SQLite::Statement &stored =
            _statements.prepared("SELECT p.cost, c.average_cost FROM products p"
                                 " LEFT JOIN stock_costs c ON c.product_id = p.id WHERE p.id = ?");
        ResetOnExit reset(stored);
        stored.bind(1, productId.toStdString());
        if (stored.executeStep()) {
            old = optionalInt(stored.getColumn("average_cost")).value_or(stored.getColumn("cost").getInt64());
        }
    }
    // Negative stock weighs nothing, so the divisor stays above zero. Ten units at 1000 plus five
    // at 1300 average (10000 + 6500) / 15 = 1100; with -4 units before, the result is simply 1300.
    const double weight = before >= 0 ? before : 0;
    const double average =
        (static_cast<double>(old) * weight + static_cast<double>(unitCost) * delta) / (weight + delta);
    SQLite::Statement &upsert =
        _statements.prepared("INSERT INTO stock_costs (product_id, average_cost, last_cost) VALUES (?, ?, ?)"
                             " ON CONFLICT(product_id) DO UPDATE SET average_cost = excluded.average_cost,"
                             " last_cost = excluded.last_cost");
    ResetOnExit reset(upsert);
    upsert.bind(1, productId.toStdString());
    upsert.bind(2, static_cast<int64_t>(roundToInt64(average)));
    upsert.bind(3, static_cast<int64_t>(unitCost));
    upsert.exec();
}
