#pragma once

#include "data/history/sale_record.h"
#include "exports/export_document.h"

#include <vector>

// The listed sales as a document to save, in list order: one row per sale with its receipt
// number, time, customer, methods, status, total, what was given back and the net.
ExportDocument salesHistoryExportDocument(const std::vector<SaleRecord> &sales, const QString &search);
