#pragma once

#include "data/history/sale_record.h"

#include <optional>

class SaleHistoryRepository;

// One sale of this register for display: by event id when known, else the newest sale whose
// receipt number is exactly the one given, among the 20,000 most recent.
std::optional<SaleRecord> findSale(SaleHistoryRepository &history, const std::optional<QString> &saleEventId,
                                   const std::optional<QString> &receiptNumber);
