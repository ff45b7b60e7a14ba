#pragma once

#include "exports/export_document.h"

struct PurchaseOrder;

// The order as a document for its supplier: its lines with quantity, cost and amount, the total
// and the note. The printed channel and the order's export both use it.
ExportDocument purchaseOrderDocument(const PurchaseOrder &order, const QString &supplierName);
