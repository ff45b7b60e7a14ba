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
    for (SaleRecord &sale : history.search({*receiptNumber, std::nullopt, std::nullopt, 5, 20000})) {
        if (sale.receiptNumber == *receiptNumber) {
            return std::move(sale);
        }
    }
    return std::nullopt;
}
