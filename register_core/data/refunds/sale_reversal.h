#pragma once

#include "data/events/events_types.h"
#include "data/history/sale_history_types.h"
#include "data/history/sale_record.h"
#include "data/stock/stock_types.h"

#include <optional>
#include <vector>

class SaleHistoryRepository;
class SaleStockReturns;
struct StockReturnNote;

// Voids and refunds of this register's own sales: each records one event and, in the same
// savepoint, gives back customer credit, stock and the drawer's cash.
class SaleReversal final
{
public:
    SaleReversal(SaleHistoryRepository &history, const EventRecorder &recordEvent, SaleStockReturns *stock,
                 const QString &primaryCurrency, const SaleHistoryHooks &hooks);

    Event voidSale(const SaleRecord &sale, const QString &cashierId, const QString &cashierName,
                   const QString &reason);
    Event refund(const SaleRecord &sale, const std::vector<RefundLine> &lines, const QString &reason,
                 const std::optional<SaleAuthoriser> &authoriser = std::nullopt);

    // What a recorded void or refund does to credit, stock and the drawer, read from its event:
    // the recording runs it in its unit, and a replay of the log runs it for each logged one.
    void applyVoid(const SaleRecord &sale, const Event &event);
    void applyRefund(const SaleRecord &sale, const Event &event);

private:
    SaleRecord currentSale(const SaleRecord &sale);
    void putBackStock(const SaleRecord &sale, const std::optional<std::vector<ProductQuantity>> &returned,
                      const StockReturnNote &note);
    void payBackForeignCash(const SaleRecord &sale, const QString &eventId);

    SaleHistoryRepository &_history;
    const EventRecorder &_recordEvent;
    SaleStockReturns *_stock;
    const QString &_primaryCurrency;
    const SaleHistoryHooks &_hooks;
};
