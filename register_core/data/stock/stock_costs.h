#pragma once

#include "data/database/statement_cache.h"
#include "data/stock/stock_types.h"

#include <optional>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// Unit costs of the stock: a running average and the last cost paid, both kept for every product
// that received stock with a cost; the business's costing method picks which one is reported.
class StockCosts final
{
public:
    explicit StockCosts(SQLite::Database &connection);

    CostingMethod costingMethod() const;
    // The product's unit cost under the costing method, its catalogue cost when it never received
    // stock with a cost, 0 when the product is unknown.
    qint64 costFor(const QString &productId) const;
    // The same under a method read once for many products (the lines of one sale).
    qint64 costFor(const QString &productId, CostingMethod method) const;
    // The same for a product the catalogue sells: none when it is unknown or no longer active.
    std::optional<qint64> costOfActive(const QString &productId, CostingMethod method) const;
    // The unit cost under the method from a row holding, from `costColumn` on, the catalogue cost and
    // the stock's average and last costs: the catalogue's when the stock has none of its own.
    static qint64 chosenCost(const SQLite::Statement &row, int costColumn, CostingMethod method);
    // Folds `delta` units at `unitCost` into the average; stock below zero carries no weight.
    void applyCost(const QString &productId, qint64 unitCost, double before, double delta);

private:
    std::optional<qint64> costWhere(const char *sql, const QString &productId, CostingMethod method) const;

    // Every sale line asks for a cost.
    mutable StatementCache _statements;
};
