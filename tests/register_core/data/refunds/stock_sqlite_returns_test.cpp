/*
 * Checks against a real SQLite stock that putting a product back skips one missing from the
 * catalogue but lets a storage error through, with quantity and movement written together.
 */
#include "data/refunds/stock_sqlite_returns.h"

#include "../stock/stock_fixture.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

class StockSqliteReturnsTest : public StockTest
{
protected:
    StockSqliteReturns _returns{_stock, db()};
};

TEST_F(StockSqliteReturnsTest, aProductGoneFromTheCatalogueIsSkippedAndLeavesNoMovement)
{
    addProduct(QStringLiteral("p1"));
    const qint64 movements = scalar("SELECT COUNT(*) FROM stock_movements");

    _returns.putBack(QStringLiteral("gone"), 2, {});
    _returns.putBack(QStringLiteral("p1"), 2, {});

    EXPECT_EQ(_stock.quantity(QStringLiteral("p1")), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_movements"), movements + 1);
}

TEST_F(StockSqliteReturnsTest, aFullDiskReachesTheCallerWithNothingHalfWritten)
{
    addProduct(QStringLiteral("p1"));
    // The file may not grow by a single page: the first movement that needs one meets a full disk.
    db().exec("PRAGMA max_page_count = " + std::to_string(scalar("PRAGMA page_count")));
    // Counts completed calls only, since the increment is skipped when putBack throws. The
    // quantity and the refund movements must both equal it, so the failing call may leave neither
    // behind. The limit of 5000 keeps the loop finite.
    int putBack = 0;
    try {
        for (; putBack < 5000; ++putBack) {
            _returns.putBack(QStringLiteral("p1"), 1, {});
        }
        ADD_FAILURE() << "the disk never filled";
    } catch (const SQLite::Exception &error) {
        EXPECT_EQ(error.getErrorCode(), SQLITE_FULL);
    }
    EXPECT_EQ(_stock.quantity(QStringLiteral("p1")), putBack);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_movements WHERE type = 'refund'"), putBack);
}
