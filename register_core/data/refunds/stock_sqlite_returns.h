#pragma once

#include "data/refunds/sale_stock_returns.h"

class StockSqlite;

// Returns of own sales into the register's inventory.
class StockSqliteReturns final : public SaleStockReturns
{
public:
    explicit StockSqliteReturns(StockSqlite &stock)
        : _stock(stock)
    {
    }

    std::vector<ProductQuantity>
    returnsForOwnSale(const QString &receiptNumber,
                      const std::optional<std::vector<ProductQuantity>> &returned,
                      const std::vector<ProductQuantity> &sold) override;
    void putBack(const QString &productId, double quantity) override;

private:
    StockSqlite &_stock;
};
