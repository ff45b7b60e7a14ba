/*
 * Shows the invoice requests in a searchable table whose columns depend on the window width. Each
 * redraw reads the log again into the vector behind _rows, then hands the table a spec whose
 * callback builds cells by index through buildRow. A resize redraws only when the layout changes
 * between narrow and wide. The stored rows, the remembered width and the columns must change
 * together, because buildRow reads the first two when asked for a row.
 */
#include "ui/history/invoice_requests_list.h"

#include "data/invoices/invoice_request_log.h"
#include "l10n/clock_texts.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_text_label.h"

#include <QVBoxLayout>

namespace {

// Widths below this get the narrow layout, so 699 is narrow and 700 is wide.
constexpr int invoicesWideFrom = 700;

LTextLabel *invoiceText(const QString &value, qreal size, int weight, QRgb colour)
{
    auto *label = new LTextLabel(value, {.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(1);
    return label;
}

} // namespace

InvoiceRequestsList::InvoiceRequestsList(const InvoicesStores &stores, QWidget *parent)
    : QWidget(parent)
    , _database(stores.database)
    , _rows(std::make_shared<std::vector<InvoiceRequestRow>>())
{
    setObjectName(QStringLiteral("lista-facturas"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    redraw();
}

bool InvoiceRequestsList::isNarrow() const
{
    // Without a parent, window() is this widget itself, so the choice made during construction can
    // differ from the one made inside the final window; resizeEvent checks it again.
    return window()->width() < invoicesWideFrom;
}

void InvoiceRequestsList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_narrow != isNarrow()) {
        redraw();
    }
}

void InvoiceRequestsList::redraw()
{
    const bool narrow = isNarrow();
    // Stored before the spec is handed over, since buildRow dereferences it and must pick the same
    // columns.
    _narrow = narrow;
    *_rows = InvoiceRequestLog(_database).list();

    QStringList searchTexts;
    // One entry per row, in row order. The tax id stays searchable in the narrow layout, where its
    // column is hidden.
    for (const InvoiceRequestRow &row : *_rows) {
        searchTexts.append(row.receiptNumber + QLatin1Char(' ') + row.taxId + QLatin1Char(' ') + row.name);
    }
    QList<LDataColumn> columns{{.label = QStringLiteral("Fecha"), .width = narrow ? 120 : 170, .flex = 0},
                               {.label = QStringLiteral("Ticket"), .width = 120, .flex = 0}};
    if (!narrow) {
        columns.append({.label = QStringLiteral("RFC"), .width = 150, .flex = 0});
    }
    columns.append({.label = QStringLiteral("Razón social")});
    if (!narrow) {
        columns.append({.label = QStringLiteral("Estado"), .width = 110, .flex = 0, .alignEnd = true});
    }
    LDataTableSpec spec{
        .columns = columns,
        .rowCount = int(_rows->size()),
        .buildRow = [this](int row) { return buildRow(row); },
        .emptyText = QStringLiteral(
            "Todavía no se ha pedido ninguna factura. Se piden desde el ticket, en Historial."),
        .searchHint = QStringLiteral("Buscar por ticket, RFC o razón social"),
        .searchTexts = searchTexts,
        .countLabel =
            [](int count) {
                return QString::number(count)
                       + (count == 1 ? QStringLiteral(" factura") : QStringLiteral(" facturas"));
            }};
    // The first draw creates the table and gives it to the layout; later draws keep that widget
    // and replace its spec.
    if (!_table) {
        _table = new LDataTable(std::move(spec));
        _table->setObjectName(QStringLiteral("facturas"));
        layout()->addWidget(_table);
    } else {
        _table->setSpec(std::move(spec));
    }
}

QList<QWidget *> InvoiceRequestsList::buildRow(int index) const
{
    const InvoiceRequestRow &row = _rows->at(index);
    QList<QWidget *> cells{invoiceText(listDate(row.requestedAt), 12, 400, LPalette::muted),
                           new LCodeText(row.receiptNumber, QColor::fromRgba(LPalette::ink), 13, 500)};
    // Cells must follow the columns set in redraw, under the same condition: three when narrow,
    // five when wide.
    if (!*_narrow) {
        cells.append(new LCodeText(row.taxId, QColor::fromRgba(LPalette::ink), 13, 500));
    }
    cells.append(invoiceText(row.name, 14, 500, LPalette::ink));
    if (!*_narrow) {
        cells.append(new STag(QStringLiteral("Pedida"), STagTone::blue));
    }
    return cells;
}

QWidget *makeInvoicesModule(const InvoicesStores &stores)
{
    return new LScreen({.title = QStringLiteral("Facturas"), .body = new InvoiceRequestsList(stores)});
}
