#include "data/refunds/stock_sqlite_returns.h"

#include "data/stock/stock_sqlite.h"

std::vector<ProductQuantity>
StockSqliteReturns::returnsForOwnSale(const QString &receiptNumber,
                                      const std::optional<std::vector<ProductQuantity>> &returned,
                                      const std::vector<ProductQuantity> &sold)
{
    return _stock.returnsForOwnSale(receiptNumber, returned, sold);
}

void StockSqliteReturns::putBack(const QString &productId, double quantity)
{
    _stock.record(productId, InventoryMovementType::refund, quantity);
}
