#pragma once

#include "data/history/sale_record.h"
#include "exports/export_document.h"
#include "ui/history/sales_history_logic.h"

#include <vector>

// The listed sales as a document to save, in list order: one row per sale with its receipt
// number, time, customer, methods, status, total, what was given back and the net. The subtitle
// names the period and the search; the method filter is left out.
ExportDocument salesHistoryExportDocument(const std::vector<SaleRecord> &sales, HistoryRange range,
                                          const QString &search);
