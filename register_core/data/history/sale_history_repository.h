#pragma once

#include "data/events/events_types.h"
#include "data/history/sale_history_types.h"
#include "data/history/sale_record.h"

#include <QString>

#include <optional>
#include <vector>

class AppDatabase;
class SaleStockReturns;

namespace SQLite {
class Database;
}

// The read model of this register's past sales, built from its own sale events, and the place
// where a sale is voided or refunded.
class SaleHistoryRepository final
{
public:
    // `stock` is absent when the business keeps no inventory.
    SaleHistoryRepository(AppDatabase &database, EventRecorder recordEvent, SaleStockReturns *stock,
                          QString primaryCurrency, SaleHistoryHooks hooks = {});

    // Newest first. Throws TypeError when a sale read cannot be understood.
    std::vector<SaleRecord> search(const SaleHistoryQuery &query);
    std::optional<SaleRecord> byId(const QString &saleEventId);
    // The newest sale whose receipt number is exactly `receiptNumber`, when it is among the
    // `recentSales` newest sales of the register.
    std::optional<SaleRecord> byReceiptNumber(const QString &receiptNumber, int recentSales);

    // Both throw StateError, recording nothing, when the sale cannot be undone as asked.
    Event voidSale(const SaleRecord &sale, const QString &cashierId, const QString &cashierName,
                   const QString &reason);
    // Only product id and quantity of `lines` count; the amounts come from the sale.
    Event refund(const SaleRecord &sale, const std::vector<RefundLine> &lines, const QString &reason,
                 const std::optional<SaleAuthoriser> &authoriser = std::nullopt);

private:
    SaleRecord completed(SaleRecord record);
    void attachReversals(SaleRecord &record);
    std::optional<QString> customerNameOf(const QString &customerId);

    SQLite::Database &_db;
    EventRecorder _recordEvent;
    SaleStockReturns *_stock;
    QString _primaryCurrency;
    SaleHistoryHooks _hooks;
};
