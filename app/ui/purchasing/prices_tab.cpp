/*
 * Shows a searchable table of products with their latest cost, and opens a dialog comparing
 * suppliers when a row is tapped. The constructor, a change of the search text and a resize that
 * crosses a width threshold all end in rebuild(), which sets the width class, reads the rows
 * through priceRows() and gives the table a spec whose rows come from buildRow(). Columns and
 * cells are chosen in two separate functions from the same _widthClass, so a column added to one
 * needs its cell in the other. The dialog works on its own copy of the quotes and history fetched
 * when compare() runs, so it doesn't follow later rebuilds.
 */
#include "ui/purchasing/prices_tab.h"

#include "data/suppliers/purchase_order_repository.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/purchasing/purchase_orders_detail.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Inclusive upper bounds of width classes 0, 1 and 2. The last two are named after the column that
// appears once the window is wider than the bound: the margin above 900, the cost before above
// 1100.
constexpr int pricesPhoneWidth = 500;
constexpr int pricesMarginFrom = 900;
constexpr int pricesBeforeFrom = 1100;

STagTone changeTone(PriceChangeTone tone)
{
    switch (tone) {
    case PriceChangeTone::neutral:
        return STagTone::neutral;
    case PriceChangeTone::up:
        return STagTone::red;
    case PriceChangeTone::down:
        return STagTone::green;
    }
    // Reached only by a value outside the enum. With no default case in the switch, the compiler
    // can warn when a tone is added and not handled.
    return STagTone::neutral;
}

// Converts to local time before taking the date; the other way round, a purchase late in the
// evening could show a neighbouring day.
QString purchaseDate(const Timestamp &at)
{
    return at.toDateTime().toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

QWidget *quoteName(const SupplierPriceQuote &quote, bool best)
{
    auto *cell = new QWidget;
    auto *line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    if (best) {
        line->addWidget(new STag(QStringLiteral("Mejor"), STagTone::green));
    }
    // The stretch of 1 gives the spare width to the name, so the tag stays beside it at its
    // natural size.
    line->addWidget(LDataTable::cellText(quote.supplierName), 1);
    return cell;
}

// Made outside a coroutine: the dialog's two tables are read when it opens.
LDialogBuilder comparisonBuilder(const QString &title, std::vector<SupplierPriceQuote> quotes,
                                 std::vector<PurchasePrice> history, const CurrencyCatalog &currencies)
{
    // The builder owns both lists but keeps the currency catalogue by reference. The row callbacks
    // format money through it, so the catalogue has to outlive the dialog.
    return [title, quotes = std::move(quotes), history = std::move(history),
            &currencies](LRoute &route) -> QWidget * {
        // The table may ask for rows after the builder has returned, so its callback shares
        // ownership of the list instead of pointing into the builder. It is a copy because the
        // captures of a non-mutable lambda are const.
        auto shownQuotes = std::make_shared<std::vector<SupplierPriceQuote>>(quotes);
        QStringList quoteKeys;
        for (const SupplierPriceQuote &quote : quotes) {
            quoteKeys.append(QStringLiteral("quote-") + quote.supplierId);
        }
        auto *quoteTable = new LDataTable(LDataTableSpec{
            .columns = {{.label = QStringLiteral("Proveedor")},
                        {.label = QStringLiteral("Última"), .width = 100, .flex = 0},
                        {.label = QStringLiteral("Último costo"), .width = 120, .flex = 0, .alignEnd = true}},
            .rowCount = int(quotes.size()),
            .buildRow =
                [shownQuotes, &currencies](int row) {
                    const SupplierPriceQuote &quote = shownQuotes->at(std::size_t(row));
                    // Row 0 gets the "Mejor" tag by position alone; no costs are compared here.
                    // The order in which compareSuppliers() returns the quotes therefore decides
                    // who is shown as best, and sorting them differently would move the tag.
                    return QList<QWidget *>{
                        quoteName(quote, row == 0), LDataTable::cellText(purchaseDate(quote.occurredAt)),
                        LDataTable::cellText(formatMoney(quote.unitCost, currencies), true)};
                },
            .emptyText = QStringLiteral("Todavía no has recibido este producto de ningún proveedor."),
            .fitContent = true,
            .rowKeys = quoteKeys});
        quoteTable->setObjectName(QStringLiteral("tabla-cotizaciones"));
        auto shownHistory = std::make_shared<std::vector<PurchasePrice>>(history);
        auto *historyTable = new LDataTable(LDataTableSpec{
            .columns = {{.label = QStringLiteral("Fecha"), .width = 100, .flex = 0},
                        {.label = QStringLiteral("Proveedor")},
                        {.label = QStringLiteral("Piezas"), .width = 80, .flex = 0, .alignEnd = true},
                        {.label = QStringLiteral("Costo"), .width = 110, .flex = 0, .alignEnd = true}},
            .rowCount = int(history.size()),
            .buildRow =
                [shownHistory, &currencies](int row) {
                    const PurchasePrice &price = shownHistory->at(std::size_t(row));
                    return QList<QWidget *>{
                        LDataTable::cellText(purchaseDate(price.occurredAt)),
                        LDataTable::cellText(price.supplierName),
                        LDataTable::cellText(formatQuantity(price.quantity), true),
                        LDataTable::cellText(formatMoney(price.unitCost, currencies), true)};
                },
            .emptyText = QStringLiteral("Sin compras registradas."),
            .fitContent = true});
        historyTable->setObjectName(QStringLiteral("tabla-historial-precios"));
        // The button's callback can't assume that the route still exists when it runs. The
        // QPointer turns null once the route is destroyed, and the press then does nothing.
        QPointer<LRoute> target(&route);
        auto *close = new SBtn({.key = QStringLiteral("compare-close"),
                                .label = QStringLiteral("Cerrar"),
                                .onPressed =
                                    [target] {
                                        if (target) {
                                            target->close();
                                        }
                                    },
                                .keyHint = QStringLiteral("Esc")});
        return new LDialog(LDialogSpec{.key = QStringLiteral("compare-prices"),
                                       .title = title,
                                       .tone = LTone::amber,
                                       .body = {quoteTable, historyTable},
                                       .actions = {close},
                                       .maxWidth = 640});
    };
}

} // namespace

PricesTab::PricesTab(const PurchasingStores &stores, QWidget *parent)
    : QWidget(parent)
    , _stores(stores)
    , _search(new LTextController({}, this))
    , _rows(std::make_shared<std::vector<PriceRow>>())
{
    setObjectName(QStringLiteral("precios"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *field = new SField({.controller = _search,
                              .fieldKey = QStringLiteral("prices-search"),
                              .hint = QStringLiteral("Producto o proveedor"),
                              .icon = LIcons::search(),
                              .onChanged = [this](const QString &) { rebuild(); }});
    field->setObjectName(QStringLiteral("prices-search"));
    // Has to be set before rebuild() runs below, because rebuild() adjusts the field's width
    // through this pointer without checking it.
    _field = field;
    column->addWidget(field, 0, Qt::AlignLeft);
    rebuild();
}

// Measures the window, not the tab, so a side panel that narrows the tab leaves the columns alone.
// Bounds belong to the lower class: 500 gives 0, 501 and 900 give 1, 901 and 1100 give 2, and 1101
// gives 3.
int PricesTab::widthClass() const
{
    const int width = window()->width();
    return width <= pricesPhoneWidth ? 0 : width <= pricesMarginFrom ? 1 : width <= pricesBeforeFrom ? 2 : 3;
}

void PricesTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilding queries the stores again, so it is done only when the set of columns changes.
    // Dragging from 950 to 1050 stays in class 2 and costs nothing; passing 1100 rebuilds once.
    if (widthClass() != _widthClass) {
        rebuild();
    }
}

void PricesTab::rebuild()
{
    // Stored first because the columns below and the later calls of buildRow() both depend on it.
    // It is also what resizeEvent() compares against, so leaving it stale would cause repeated
    // rebuilds.
    _widthClass = widthClass();
    if (_widthClass == 0) {
        // Lifts both limits that setFixedWidth() set in a wider class. Without this the field
        // would stay 220 wide on a phone, even with its alignment cleared so that it can fill the
        // line.
        _field->setMinimumWidth(0);
        _field->setMaximumWidth(QWIDGETSIZE_MAX);
        // The cast relies on the constructor having installed a QVBoxLayout; replacing it with a
        // layout that isn't a QBoxLayout would make both casts invalid.
        static_cast<QBoxLayout *>(layout())->setAlignment(_field, Qt::Alignment());
    } else {
        _field->setFixedWidth(220);
        static_cast<QBoxLayout *>(layout())->setAlignment(_field, Qt::AlignLeft);
    }
    *_rows = priceRows(_stores.catalog, _stores.orders, _stores.suppliers, _stores.stock, _search->text());
    QList<LDataColumn> columns{
        {.label = QStringLiteral("Producto")},
        {.label = QStringLiteral("Último costo"), .width = 120, .flex = 0, .alignEnd = true}};
    // Columns are appended in display order, and buildRow() repeats these conditions in the same
    // order. Classes 0 to 3 end up with 2, 4, 5 and 6 columns.
    if (_widthClass == 3) {
        columns.append({.label = QStringLiteral("Antes"), .width = 110, .flex = 0, .alignEnd = true});
    }
    if (_widthClass >= 1) {
        columns.append({.label = QStringLiteral("Cambio"), .width = 90, .flex = 0});
        columns.append(
            {.label = QStringLiteral("Precio de venta"), .width = 130, .flex = 0, .alignEnd = true});
    }
    if (_widthClass >= 2) {
        columns.append({.label = QStringLiteral("Margen"), .width = 90, .flex = 0, .alignEnd = true});
    }
    // Shares the vector with the tap callback. Each rebuild overwrites the contents in place and
    // keeps the same vector, so a callback from an earlier spec also sees the current rows, not
    // the ones it was made with.
    const auto rows = _rows;
    LDataTableSpec spec{.columns = columns,
                        .rowCount = int(_rows->size()),
                        .buildRow = [this](int row) { return buildRow(row); },
                        .emptyText = QStringLiteral("Ningún producto coincide."),
                        .onRowTap = [this, rows](int row) { compare(rows->at(std::size_t(row)).product); }};
    // The first call, from the constructor, creates the table and adds it below the search field.
    // Later calls only replace its spec, so the widget and its place in the layout are kept.
    if (!_table) {
        _table = new LDataTable(std::move(spec));
        _table->setObjectName(QStringLiteral("tabla-precios"));
        layout()->addWidget(_table);
    } else {
        _table->setSpec(std::move(spec));
    }
}

// Returns the cells for one row, matching the columns that rebuild() chose for the current width
// class. A row outside the list makes at() throw.
QList<QWidget *> PricesTab::buildRow(int row) const
{
    const PriceRow &price = _rows->at(std::size_t(row));
    auto *product = new QWidget;
    auto *names = new QVBoxLayout(product);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(2);
    names->addWidget(orderLabel(price.product.description, 14, 600, LPalette::ink));
    names->addWidget(
        orderLabel(price.supplier.value_or(QStringLiteral("Sin proveedor")), 12, 400, LPalette::muted));
    const CurrencyCatalog &currencies = _stores.currencies;
    QList<QWidget *> cells{product, LDataTable::cellText(formatMoney(price.lastCost, currencies), true)};
    if (_widthClass == 3) {
        // A dash marks a missing earlier purchase, so it can't be mistaken for a cost of zero. The
        // change tag reads "Igual" in that case.
        cells.append(LDataTable::cellText(
            price.previousCost ? formatMoney(*price.previousCost, currencies) : QStringLiteral("—"), true));
    }
    if (_widthClass >= 1) {
        const PriceChange change = priceChange(price.lastCost, price.previousCost);
        auto *tag = new STag(change.text, changeTone(change.tone));
        tag->setObjectName(QStringLiteral("cambio-") + price.product.id);
        cells.append(tag);
        cells.append(LDataTable::cellText(formatMoney(price.product.price, currencies), true));
    }
    if (_widthClass >= 2) {
        cells.append(LDataTable::cellText(marginText(price.product.price, price.lastCost), true));
    }
    return cells;
}

// Fetches both lists before the dialog opens. The history is requested without the limit of two
// that priceRows() passes, since here the user reads the purchases themselves.
void PricesTab::compare(const Product &product)
{
    showLDialog(this, comparisonBuilder(product.description, _stores.orders.compareSuppliers(product.id),
                                        _stores.orders.priceHistory(product.id), _stores.currencies));
}
