#include "data/refunds/stock_sqlite_returns.h"

#include "data/database/scoped_savepoint.h"
#include "data/stock/stock_sqlite.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

std::vector<ProductQuantity>
StockSqliteReturns::returnsForOwnSale(const QString &receiptNumber,
                                      const std::optional<std::vector<ProductQuantity>> &returned,
                                      const std::vector<ProductQuantity> &sold)
{
    return _stock.returnsForOwnSale(receiptNumber, returned, sold);
}

void StockSqliteReturns::putBack(const QString &productId, double quantity)
{
    // Its own savepoint, so that a product refused by the catalogue's key leaves no half movement.
    ScopedSavepoint movement(_connection, "stock_put_back");
    try {
        _stock.record(productId, InventoryMovementType::refund, quantity);
    } catch (const SQLite::Exception &error) {
        if (error.getExtendedErrorCode() != SQLITE_CONSTRAINT_FOREIGNKEY) {
            throw;
        }
        movement.rollback();
        return;
    }
    movement.release();
}
