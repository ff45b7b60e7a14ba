/*
 * Turns a purchase order into an export document with a single table. The order's lines become
 * rows and their amounts are summed on the way; supplier, delivery date, total, file name and note
 * go into the table's extras. Nothing is written here, so the caller decides on the format and
 * destination.
 */
#include "ui/purchasing/purchase_orders_document.h"

#include "domain/suppliers/purchase_order.h"

ExportDocument purchaseOrderDocument(const PurchaseOrder &order, const QString &supplierName)
{
    std::vector<ExportRow> rows;
    qint64 total = 0;
    for (const PurchaseOrderLine &line : order.lines) {
        // The values follow the order of the columns declared at the end: product, quantity, cost,
        // amount. Reordering one list without the other would put values under the wrong heading.
        rows.push_back({line.description, line.quantity, line.unitCost, line.amount()});
        total += line.amount();
    }
    QString subtitle = QStringLiteral("Proveedor: ") + supplierName;
    if (order.expectedOn) {
        subtitle += QStringLiteral(" · Entrega: ") + order.expectedOn->toString(QStringLiteral("dd/MM/yyyy"));
    }
    // The two empty cells keep the total under the fourth column, the amounts: lines of 1500 and
    // 2500 give 4000 there. An order without lines gets a total of 0.
    ExportTable::Extras extras{
        .subtitle = subtitle,
        .totals = ExportRow{QStringLiteral("Total"), std::monostate(), std::monostate(), total},
        .fileName = QStringLiteral("orden-de-compra-") + order.number};
    if (order.note && !order.note->isEmpty()) {
        extras.notes.append(QStringLiteral("Nota: ") + *order.note);
    }
    return ExportDocument::single(ExportTable(QStringLiteral("Orden de compra ") + order.number,
                                              {{QStringLiteral("Producto"), ExportColumnKind::text},
                                               {QStringLiteral("Cantidad"), ExportColumnKind::quantity},
                                               {QStringLiteral("Costo"), ExportColumnKind::money},
                                               {QStringLiteral("Importe"), ExportColumnKind::money}},
                                              std::move(rows), std::move(extras)));
}
