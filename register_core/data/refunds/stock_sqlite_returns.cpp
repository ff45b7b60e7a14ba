/*
 * Puts returned goods into the SQLite stock. What to return is worked out by StockSqlite; putBack
 * then books one product at a time, each in a savepoint of its own, so one product that cannot be
 * booked does not undo the others.
 */
#include "data/refunds/stock_sqlite_returns.h"

#include "data/database/scoped_savepoint.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/errors.h"

#include <SQLiteCpp/Exception.h>
#include <cmath>
#include <sqlite3.h>

std::vector<ProductQuantity>
StockSqliteReturns::returnsForOwnSale(const QString &receiptNumber,
                                      const std::optional<std::vector<ProductQuantity>> &returned,
                                      const std::vector<ProductQuantity> &sold)
{
    return _stock.returnsForOwnSale(receiptNumber, returned, sold);
}

void StockSqliteReturns::putBack(const QString &productId, double quantity, const StockReturnNote &note)
{
    // Written as a negated comparison so that NaN is refused along with zero and negatives;
    // isfinite then refuses infinity.
    if (!(quantity > 0) || !std::isfinite(quantity)) {
        throw ArgumentError(QStringLiteral("quantity"),
                            QStringLiteral("Un movimiento de inventario mueve algo"));
    }
    // Its own savepoint, so that a product refused by the catalogue's key leaves no half movement.
    ScopedSavepoint movement(_connection, "stock_put_back");
    try {
        // Empty text is passed on as absent.
        const auto given = [](const QString &text) {
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        _stock.applyChange({quantity, std::nullopt, productId, quantity, InventoryMovementType::refund,
                            std::nullopt, given(note.receiptNumber), note.userName, std::nullopt,
                            std::nullopt},
                           given(note.eventId));
    } catch (const SQLite::Exception &error) {
        // Only the extended code tells a foreign key refusal from other constraint failures, which
        // must still propagate.
        if (error.getExtendedErrorCode() != SQLITE_CONSTRAINT_FOREIGNKEY) {
            throw;
        }
        movement.rollback();
        return;
    }
    movement.release();
}
