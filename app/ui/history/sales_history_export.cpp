/*
 * Turns a list of sales into a document with a single table. It neither filters nor sorts: the
 * range and the search text only word the subtitle, so the caller must pass values that match the
 * sales given.
 */
#include "ui/history/sales_history_export.h"

#include "ui/history/sales_history_logic.h"

ExportDocument salesHistoryExportDocument(const std::vector<SaleRecord> &sales, HistoryRange range,
                                          const QString &search)
{
    // The file stands on its own, so "7 días" reads in full there.
    QString subtitle =
        range == HistoryRange::week ? QStringLiteral("Últimos 7 días") : historyRangeLabel(range);
    // A blank search adds nothing; "  ana " under today's range gives "Hoy · Búsqueda: «ana»".
    if (const QString text = search.trimmed(); !text.isEmpty()) {
        subtitle += QStringLiteral(" · Búsqueda: «") + text + QStringLiteral("»");
    }
    // Cells are matched to these columns by position, so a change here needs the same change in
    // the row built below.
    std::vector<ExportColumn> columns{{QStringLiteral("Folio")},
                                      {QStringLiteral("Fecha"), ExportColumnKind::dateTime},
                                      {QStringLiteral("Cliente")},
                                      {QStringLiteral("Formas de pago")},
                                      {QStringLiteral("Estado")},
                                      {QStringLiteral("Total"), ExportColumnKind::money},
                                      {QStringLiteral("Devuelto"), ExportColumnKind::money},
                                      {QStringLiteral("Neto"), ExportColumnKind::money}};
    std::vector<ExportRow> rows;
    rows.reserve(sales.size());
    for (const SaleRecord &sale : sales) {
        // Refunds of 500 and 250 give 750, and a sale without refunds gives 0. The net comes from
        // the sale itself, not from this sum.
        qint64 refunded = 0;
        for (const RefundRecord &refund : sale.refunds) {
            refunded += refund.total();
        }
        rows.push_back({sale.receiptNumber, sale.occurredAt, sale.customerName.value_or(QString()),
                        historyMethodsOf(sale), historyStatusOf(sale).text, sale.total, refunded,
                        sale.netTotal()});
    }
    ExportTable::Extras extras;
    extras.subtitle = subtitle;
    return ExportDocument::single(
        ExportTable(QStringLiteral("Tickets"), std::move(columns), std::move(rows), std::move(extras)));
}
