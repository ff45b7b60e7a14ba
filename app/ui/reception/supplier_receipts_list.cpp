/*
 * Lists the deliveries in a searchable table whose columns follow the window's width, and opens
 * the dialogs that start a reception or show a recorded one. The constructor, the search field, a
 * change of width class and a finished reception go through redraw(), which refills _rows and then
 * hands the table a new spec. The table speaks of rows by their index in _rows: sort keys, cells
 * and taps look the delivery up there.
 */
#include "ui/reception/supplier_receipts_list.h"

#include "data/suppliers/supplier_repository.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/clock_texts.h"
#include "l10n/money_format.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_icons.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Both limits are inclusive: 500 is still a phone, 501 to 1100 the middle class, and 1101 the
// first desk width.
constexpr int phoneWidth = 500;
constexpr int deskWidth = 1100;

// 0 phone, 1 up to the desk, 2 desk: the columns the reception list shows.
int widthClassOf(int width)
{
    return width <= phoneWidth ? 0 : width <= deskWidth ? 1 : 2;
}

LTextLabel *text(const QString &value, qreal size, int weight, QRgb colour)
{
    auto *label = new LTextLabel(value, {.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(1);
    return label;
}

QWidget *twoLines(const QString &first, const QString &second)
{
    auto *cell = new QWidget;
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(text(first, 14, 600, LPalette::ink));
    column->addWidget(text(second, 12, 400, LPalette::muted));
    return cell;
}

QString receivedQuantityText(double quantity)
{
    return QString::number(quantity, 'g', 15);
}

} // namespace

SupplierReceiptsList::SupplierReceiptsList(SupplierRepository &suppliers, const CurrencyCatalog &currencies,
                                           ReceptionPages pages, QWidget *parent)
    : QWidget(parent)
    , _suppliers(suppliers)
    , _currencies(currencies)
    , _pages(std::move(pages))
    , _search(new LTextController({}, this))
    , _rows(std::make_shared<std::vector<SupplierDeliverySummary>>())
{
    setObjectName(QStringLiteral("lista-recepciones"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The list may not yet sit in its final window, so this width class is provisional;
    // resizeEvent() redraws if it turns out different.
    redraw();
}

// The window's width counts, not the list's own. Since redraw() reads the repository again, it
// runs only when the class changes: from 900 to 1000 nothing happens, from 1100 to 1101 the table
// gains a column.
void SupplierReceiptsList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (widthClassOf(window()->width()) != _widthClass) {
        redraw();
    }
}

void SupplierReceiptsList::redraw()
{
    const int width = window()->width();
    // Compared before _widthClass is overwritten below. The toolbar must outlive a redraw caused
    // by typing, because that call comes from its own search field: rebuilding it would delete the
    // field inside its callback and lose the focus.
    const bool rebuildToolbar = widthClassOf(width) != _widthClass || !_toolbar;
    _widthClass = widthClassOf(width);
    const bool narrow = width <= phoneWidth;

    // Only case and the blanks around it are ignored: accents are compared as written.
    const QString search = _search->text().trimmed().toLower();
    *_rows = {};
    for (SupplierDeliverySummary &row : _suppliers.deliveries()) {
        // The space keeps a match from running across both parts: "Ana" with reference "12" gives
        // "ana 12", which "ana1" does not find. A delivery without a reference is searched by
        // supplier name alone.
        const QString haystack =
            (row.supplierName + QLatin1Char(' ') + row.reference.value_or(QString())).toLower();
        if (search.isEmpty() || haystack.contains(search)) {
            _rows->push_back(std::move(row));
        }
    }

    auto *column = static_cast<QVBoxLayout *>(layout());
    if (rebuildToolbar) {
        // On the first pass this deletes a null pointer, which does nothing. Later the search text
        // survives, because _search belongs to the list and the new field takes the same
        // controller.
        delete _toolbar;
        _toolbar = new QWidget;
        auto *row = new QHBoxLayout(_toolbar);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto *field = new SField({.controller = _search,
                                  .fieldKey = QStringLiteral("tabla-buscar"),
                                  .hint = QStringLiteral("Folio o proveedor"),
                                  .icon = LIcons::search(),
                                  .onChanged = [this](const QString &) { redraw(); }});
        field->setObjectName(QStringLiteral("tabla-buscar"));
        if (narrow) {
            row->addWidget(field, 1);
        } else {
            field->setFixedWidth(220);
            row->addWidget(field);
            row->addStretch(1);
        }
        // On a phone the button has no label, and only its tooltip carries the words.
        std::optional<QString> label;
        if (!narrow) {
            label = QStringLiteral("Recibir mercancía");
        }
        row->addWidget(new SBtn({.key = QStringLiteral("recibir-mercancia"),
                                 .label = label,
                                 .icon = LIcons::box(),
                                 .onPressed = [this] { startReception(); },
                                 .tone = SBtnTone::primary,
                                 .tooltip = QStringLiteral("Recibir mercancía")}));
        // Index 0 keeps the toolbar above the table, which is already in the column when a change
        // of width rebuilds the toolbar.
        column->insertWidget(0, _toolbar);
    }

    // The sort keys share the vector instead of going through the list. The table is a child
    // widget, destroyed after the list's own members, so the shared pointer keeps the rows alive
    // for as long as the keys exist.
    const auto rows = _rows;
    // These columns must match the cells of buildRow() in number and order: two on a phone, three
    // up to the desk, four beyond it. Both take their width tests from the same constants, so a
    // change here needs its twin there.
    QList<LDataColumn> columns{{.label = QStringLiteral("Recepción"), .sortKey = [rows](int i) {
                                    return QVariant(rows->at(i).occurredAt.micros());
                                }}};
    if (!narrow) {
        columns.append({.label = QStringLiteral("Proveedor"),
                        .sortKey = [rows](int i) { return QVariant(rows->at(i).supplierName.toLower()); }});
    }
    if (width > deskWidth) {
        columns.append({.label = QStringLiteral("Remisión"), .width = 120, .flex = 0});
    }
    // Sorts by the amount still owed and not by the cell's text: a total of 50000 with 20000 paid
    // sorts as 30000.
    columns.append(
        {.label = QStringLiteral("Por pagar"),
         .width = 130,
         .flex = 0,
         .alignEnd = true,
         .sortKey = [rows](int i) { return QVariant(rows->at(i).total - rows->at(i).paidAmount); }});
    LDataTableSpec spec{.columns = columns,
                        .rowCount = int(rows->size()),
                        .buildRow = [this](int row) { return buildRow(row); },
                        .emptyText = QStringLiteral("Todavía no se ha recibido mercancía."),
                        .onRowTap = [this](int row) { showReception(row); }};
    // The table is made once; later passes only replace its spec, whose row count and columns then
    // fit the refilled _rows.
    if (!_table) {
        _table = new LDataTable(std::move(spec));
        _table->setObjectName(QStringLiteral("recepciones"));
        column->addWidget(_table, 1);
    } else {
        _table->setSpec(std::move(spec));
    }
}

// Makes one widget for each column of the current width. On a phone the supplier's name moves into
// the first cell, above the date, because the supplier column is left out.
QList<QWidget *> SupplierReceiptsList::buildRow(int index) const
{
    const SupplierDeliverySummary &row = _rows->at(index);
    const int width = window()->width();
    const bool narrow = width <= phoneWidth;
    QList<QWidget *> cells;
    if (narrow) {
        cells.append(twoLines(row.supplierName, listDate(row.occurredAt)));
    } else {
        // One line reads "1 renglón", any other count takes the plural. The last arg() fills %3
        // and %4 in a single pass, so the inserted amount is not searched for markers.
        const QString lines =
            QStringLiteral("%1 %2 · %3 %4")
                .arg(row.lines)
                .arg(row.lines == 1 ? QStringLiteral("renglón") : QStringLiteral("renglones"))
                .arg(formatMoney(row.total, _currencies), _currencies.primary().code);
        cells.append(twoLines(listDate(row.occurredAt), lines));
        cells.append(text(row.supplierName, 14, 500, LPalette::ink));
    }
    if (width > deskWidth) {
        cells.append(text(row.reference.value_or(QStringLiteral("—")), 14, 400, LPalette::secondaryText));
    }
    const qint64 due = row.total - row.paidAmount;
    // A delivery with nothing left to pay, or paid beyond its total, gets the tag in place of an
    // amount.
    if (due < 1) {
        cells.append(new STag(QStringLiteral("Pagada"), STagTone::green));
    } else {
        LTextLabel *amount = LDataTable::cellText(formatMoney(due, _currencies), true);
        QFont bold = amount->font();
        bold.setWeight(QFont::Bold);
        amount->setFont(bold);
        cells.append(amount);
    }
    return cells;
}

// Works in two steps: a dialog with one button for each supplier closes with the id chosen, and
// the handler of `closed` finds that supplier again and opens the reception page.
void SupplierReceiptsList::startReception()
{
    std::vector<Supplier> suppliers = _suppliers.list();
    // With no supplier the dialog would have no button to press, so a toast says what to do first.
    if (suppliers.empty()) {
        showLToast(this, QStringLiteral("Da de alta un proveedor para recibirle mercancía."), LTone::amber);
        return;
    }
    // The suppliers are copied into the builder and the handler below, as the handler runs after
    // this method has returned.
    LDialogBuilder builder = [suppliers](LRoute &route) -> QWidget * {
        QList<QWidget *> body;
        for (const Supplier &supplier : suppliers) {
            const QString id = supplier.id;
            auto *button = new SBtn({.key = QStringLiteral("recibir-de-") + id,
                                     .label = supplier.name,
                                     .onPressed = [&route, id] { route.close(id); },
                                     .expand = true});
            body.append(button);
        }
        return new LDialog({.key = QStringLiteral("recibir-mercancia-dialogo"),
                            .title = QStringLiteral("Recibir mercancía"),
                            .icon = LIcons::box(),
                            .tone = LTone::amber,
                            .body = body,
                            .maxWidth = 440});
    };
    LRoute *route = showLDialog(this, builder);
    if (route == nullptr) {
        return;
    }
    QPointer<SupplierReceiptsList> list(this);
    connect(route, &LRoute::closed, this, [list, suppliers](const QVariant &result) {
        // Only a QString result is a choice; closing the dialog without one leaves another type.
        // openReception is tested too, because calling an empty std::function throws.
        if (!list || result.typeId() != QMetaType::QString || !list->_pages.openReception) {
            return;
        }
        const QString chosen = result.toString();
        for (const Supplier &supplier : suppliers) {
            if (supplier.id != chosen) {
                continue;
            }
            // The page may call back long after this handler is over, so the callback checks the
            // guarded pointer again. A list that is no longer visible is not read again, and
            // afterReception is then not called either.
            list->_pages.openReception(supplier, [list] {
                if (!list || !list->isVisible()) {
                    return;
                }
                // Redrawn before afterReception, so that rows() is already up to date when the
                // shell looks at it.
                list->redraw();
                if (list->_pages.afterReception) {
                    list->_pages.afterReception();
                }
            });
            return;
        }
    });
}

// Shows one delivery with its lines and total; the lines are read from the repository only now, on
// the tap.
void SupplierReceiptsList::showReception(int index)
{
    // A copy, because a redraw() while the dialog is open would refill _rows and could move or
    // drop this entry.
    const SupplierDeliverySummary row = _rows->at(index);
    const std::vector<SupplierDeliveryLine> lines = _suppliers.deliveryLines(row.id);
    // A local reference lets the builder capture the catalog itself without capturing `this`.
    const CurrencyCatalog &currencies = _currencies;
    LDialogBuilder builder = [row, lines, &currencies](LRoute &route) -> QWidget * {
        QList<QWidget *> body;
        for (const SupplierDeliveryLine &line : lines) {
            body.append(twoLines(line.description, QStringLiteral("%1 × %2 %3")
                                                       .arg(receivedQuantityText(line.quantity),
                                                            formatMoney(line.unitCost, currencies),
                                                            currencies.primary().code)));
        }
        auto *total = new QWidget;
        auto *totalRow = new QHBoxLayout(total);
        totalRow->setContentsMargins(0, 8, 0, 0);
        totalRow->addWidget(text(QStringLiteral("Total"), 14, 700, LPalette::ink));
        totalRow->addStretch(1);
        totalRow->addWidget(text(formatMoneyCode(row.total, currencies), 14, 700, LPalette::ink));
        body.append(total);
        // The subtitle is the date alone, or the date and the reference with a dot between them
        // when there is one.
        QString message = listDate(row.occurredAt);
        if (row.reference) {
            message += QStringLiteral(" · ") + *row.reference;
        }
        auto *close = new SBtn({.key = QStringLiteral("recepcion-cerrar"),
                                .label = QStringLiteral("Cerrar"),
                                .onPressed = [&route] { route.close(); },
                                .keyHint = QStringLiteral("Esc")});
        return new LDialog({.key = QStringLiteral("recepcion"),
                            .title = row.supplierName,
                            .subtitle = message,
                            .icon = LIcons::box(),
                            .body = body,
                            .actions = {close},
                            .maxWidth = 520});
    };
    showLDialog(this, builder);
}
