/*
 * Looks a sale up by event id or, only when no id is given, by receipt number; an id that matches
 * nothing is not retried by receipt.
 */
#include "data/history/find_sale.h"

#include "data/history/sale_history_repository.h"

std::optional<SaleRecord> findSale(SaleHistoryRepository &history, const std::optional<QString> &saleEventId,
                                   const std::optional<QString> &receiptNumber)
{
    if (saleEventId) {
        return history.byId(*saleEventId);
    }
    if (!receiptNumber) {
        return std::nullopt;
    }
    return history.byReceiptNumber(*receiptNumber, 20000);
}
