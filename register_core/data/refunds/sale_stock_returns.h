#pragma once

#include "data/stock/stock_types.h"

#include <QString>

#include <optional>
#include <vector>

// What a movement putting goods back says of itself, as a sale's movements do: the sale's
// receipt, who reversed it and the reversing event.
struct StockReturnNote
{
    QString receiptNumber;
    std::optional<QString> userName;
    QString eventId;
};

// Where a void or refund of this register's own sale puts the goods back.
class SaleStockReturns
{
public:
    virtual ~SaleStockReturns() = default;

    // What to put back, following how the sale was really deducted: all of it for a void
    // (`returned` absent), else the pieces of the refunded lines.
    virtual std::vector<ProductQuantity>
    returnsForOwnSale(const QString &receiptNumber,
                      const std::optional<std::vector<ProductQuantity>> &returned,
                      const std::vector<ProductQuantity> &sold) = 0;
    // One `refund` movement into stock. A product gone from the catalogue has no stock to take it
    // back and is skipped; any other failure of the database propagates.
    virtual void putBack(const QString &productId, double quantity, const StockReturnNote &note) = 0;
};
