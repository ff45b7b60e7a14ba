/*
 * Adapts StockSqlite to the interface that reversals use to return goods. Both references are
 * borrowed and must outlive this object, and the connection has to be the one the stock writes
 * through, or putBack's savepoint would not cover those writes.
 */
#pragma once

#include "data/refunds/sale_stock_returns.h"

class StockSqlite;

namespace SQLite {
class Database;
}

// Returns of own sales into the register's inventory.
class StockSqliteReturns final : public SaleStockReturns
{
public:
    StockSqliteReturns(StockSqlite &stock, SQLite::Database &connection)
        : _stock(stock)
        , _connection(connection)
    {
    }

    std::vector<ProductQuantity>
    returnsForOwnSale(const QString &receiptNumber,
                      const std::optional<std::vector<ProductQuantity>> &returned,
                      const std::vector<ProductQuantity> &sold) override;
    void putBack(const QString &productId, double quantity, const StockReturnNote &note) override;

private:
    StockSqlite &_stock;
    SQLite::Database &_connection;
};
