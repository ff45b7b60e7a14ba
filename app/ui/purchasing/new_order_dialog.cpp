/*
 * Shows and collects a new purchase order: a supplier select, a quantity field per product with
 * its cost and amount, and an approximate total. The order itself is kept in _logic; picking and
 * typing go there, and the labels are then filled from its figures. A picked supplier rebuilds
 * both the select and the rows, while a typed quantity only rewrites labels. confirm stores the
 * result in an optional owned by showNewOrderDialog and closes the route, after which that
 * coroutine returns it.
 */
#include "ui/purchasing/new_order_dialog.h"

#include "data/suppliers/purchase_order_repository.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/purchasing/purchase_orders_detail.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The most height the rows take before they scroll; the total sits below, outside the scroll area.
constexpr int orderRowsHeight = 340;

} // namespace

NewOrderDialog::NewOrderDialog(NewOrderInputs inputs, const CurrencyCatalog &currencies, LRoute &route,
                               std::optional<NewOrderResult> &made)
    : _logic(std::move(inputs))
    , _currencies(currencies)
    , _route(route)
    , _made(made)
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("new-order-body"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    auto *lines = new QWidget;
    _lines = new QVBoxLayout(lines);
    _lines->setContentsMargins(0, 0, 0, 0);
    _lines->setSpacing(6);
    _column->addWidget(lines);
    // The lines container is already in the column, and renderSelect inserts at index 0, so the
    // select ends up above it. With a supplier preselected, renderLines fills the rows at once.
    renderSelect();
    renderLines();
}

// The select shows the value it is given, so it is made again around the picked supplier.
void NewOrderDialog::renderSelect()
{
    QList<LSelectOption> options;
    for (const Supplier &supplier : _logic.suppliers()) {
        options.append({.value = supplier.id, .label = supplier.name});
    }
    auto *select = new LSelect({.key = QStringLiteral("order-supplier"),
                                .value = _logic.picked() ? QVariant(_logic.picked()->id) : QVariant(),
                                .options = options,
                                .onChanged =
                                    [this](const QVariant &value) {
                                        // A supplier chosen by keys leaves the keyboard on the
                                        // select made anew, not on the dialog's close control.
                                        const LFocusKeep keep(this);
                                        // The logic moves first, since both renders read the new
                                        // pick from it. Picking also drops the quantities typed so
                                        // far.
                                        _logic.pick(value.toString());
                                        renderSelect();
                                        renderLines();
                                        // Whether the footer can confirm depends on the pick.
                                        // Until frame has run, _dialog is null and the cast yields
                                        // null, so this is skipped.
                                        if (auto *dialog = qobject_cast<LDialog *>(_dialog)) {
                                            dialog->refreshFooter();
                                        }
                                        keep.restore();
                                    },
                                .label = QStringLiteral("Proveedor"),
                                .hint = QStringLiteral("Escoge un proveedor")});
    select->setObjectName(QStringLiteral("order-supplier"));
    // On a change this runs inside the old select's own callback, so deleting it at once would
    // destroy the object still calling; deleteLater waits for the event loop. Hiding it keeps two
    // selects from showing meanwhile.
    if (_select) {
        _select->hide();
        _select->deleteLater();
    }
    _select = select;
    _column->insertWidget(0, select);
}

// Rebuilds everything below the select. Without a pick the area stays empty; a supplier without
// linked products gets a notice, and rows can still follow it when initial quantities supplied
// them.
void NewOrderDialog::renderLines()
{
    // takeAt hands the layout item to the caller, hence the delete; the widget is not freed with
    // its item and needs its own deleteLater.
    while (QLayoutItem *item = _lines->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // These point at labels about to be deleted. Emptying them makes showFigures return early
    // until new rows exist.
    _costs.clear();
    _amounts.clear();
    _total = nullptr;
    if (!_logic.picked()) {
        return;
    }
    if (!_logic.hasLinkedProducts()) {
        _lines->addWidget(orderLabel(QStringLiteral("Este proveedor no tiene productos asignados."), 13, 400,
                                     LPalette::muted));
    }
    if (_logic.rows().empty()) {
        return;
    }
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(orderLabel(QStringLiteral("Producto"), 12, 700, LPalette::muted), 1);
    auto *pieces = orderLabel(QStringLiteral("Piezas"), 12, 700, LPalette::muted);
    pieces->setFixedWidth(90);
    headerRow->addWidget(pieces);
    auto *amount = orderLabel(QStringLiteral("Importe"), 12, 700, LPalette::muted);
    amount->setFixedWidth(120);
    amount->setAlignment(Qt::AlignRight);
    headerRow->addWidget(amount);
    _lines->addWidget(header);

    auto *rows = new QWidget;
    auto *rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(6);
    for (std::size_t index = 0; index < _logic.rows().size(); ++index) {
        const NewOrderRow &typed = _logic.rows()[index];
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        auto *description = orderLabel(QString(), 14, 600, LPalette::ink);
        auto *cost = orderLabel(QString(), 12, 400, LPalette::muted);
        names->addWidget(description);
        names->addWidget(cost);
        line->addLayout(names, 1);
        auto *controller = new LTextController(typed.text, row);
        auto *field = new SField({.controller = controller,
                                  .fieldKey = QStringLiteral("order-qty-") + typed.productId,
                                  .hint = QStringLiteral("0"),
                                  .onChanged =
                                      [this, index](const QString &text) {
                                          // The list of rows changes only in pick, and the
                                          // select's callback rebuilds these fields right after
                                          // it, so a captured index keeps naming its own product.
                                          _logic.type(index, text);
                                          showFigures(index);
                                      },
                                  .onSubmitted = [this](const QString &) { confirm(); },
                                  .keyboardType = LKeyboardType::decimal});
        field->setFixedWidth(90);
        line->addWidget(field);
        auto *rowAmount = orderLabel(QString(), 14, 600, LPalette::ink);
        rowAmount->setObjectName(QStringLiteral("order-amount-") + typed.productId);
        rowAmount->setFixedWidth(120);
        rowAmount->setAlignment(Qt::AlignRight);
        line->addWidget(rowAmount);
        rowsColumn->addWidget(row);
        // The description does not depend on the typed text, so it is set once; the cost and
        // amount labels are kept in row order for showFigures.
        description->setText(_logic.figures(index).description);
        _costs.push_back(cost);
        _amounts.push_back(rowAmount);
    }
    auto *scroll = new LScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(rows);
    scroll->setMaximumHeight(orderRowsHeight);
    // Rows asking for a height of 120 get at least that; at 600 the minimum and maximum both
    // become 340 and the rest scrolls.
    scroll->setMinimumHeight(std::min(orderRowsHeight, rows->sizeHint().height()));
    _lines->addWidget(scroll);

    auto *totalRow = new QWidget;
    auto *totalLine = new QHBoxLayout(totalRow);
    totalLine->setContentsMargins(0, 6, 0, 0);
    totalLine->addWidget(orderLabel(QStringLiteral("Total aproximado"), 14, 700, LPalette::ink), 1);
    _total = orderLabel(QString(), 16, 800, LPalette::ink);
    _total->setObjectName(QStringLiteral("order-total"));
    _total->setAlignment(Qt::AlignRight);
    totalLine->addWidget(_total);
    _lines->addWidget(totalRow);
    // Runs last because showFigures writes the total too, and _total exists only from here on.
    for (std::size_t index = 0; index < _logic.rows().size(); ++index) {
        showFigures(index);
    }
}

void NewOrderDialog::showFigures(std::size_t row)
{
    if (row >= _amounts.size()) {
        return;
    }
    const NewOrderFigures figures = _logic.figures(row);
    const QString code = QLatin1Char(' ') + _currencies.primary().code;
    _costs[row]->setText(figures.unitCost < 1
                             ? QStringLiteral("Sin costo")
                             : formatMoney(figures.unitCost, _currencies) + code + QStringLiteral(" c/u"));
    // Amounts are whole numbers, so below 1 means zero or less, and an amount of 0 shows as a
    // dash.
    _amounts[row]->setText(figures.amount < 1 ? QStringLiteral("—")
                                              : formatMoney(figures.amount, _currencies) + code);
    if (_total) {
        _total->setText(formatMoney(_logic.total(), _currencies));
    }
}

// Wraps this body in the dialog and remembers it so a later pick can refresh the footer.
// canConfirm asks only for a supplier; whether there is a quantity to order is decided in submit.
QWidget *NewOrderDialog::frame()
{
    _dialog = new LDialog(LDialogSpec{
        .key = QStringLiteral("new-order"),
        .title = QStringLiteral("Nueva orden de compra"),
        .icon = LIcons::receipt(),
        .tone = LTone::blue,
        .body = {this},
        .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("create-order"),
                                              .confirmLabel = QStringLiteral("Crear orden"),
                                              .onConfirm = [this] { confirm(); },
                                              .cancelKey = QStringLiteral("cancel-order"),
                                              .canConfirm = [this] { return _logic.picked().has_value(); }}});
    return _dialog;
}

// Reached from the footer and from submitting a quantity field. A closed route is ignored, so a
// second trigger cannot overwrite the result; with no quantity above zero submit gives none and
// the dialog stays open.
void NewOrderDialog::confirm()
{
    if (_route.isClosed()) {
        return;
    }
    std::optional<NewOrderResult> result = _logic.submit();
    if (!result) {
        return;
    }
    // Written before the close, because the waiting coroutine reads it once the dialog has ended.
    _made = std::move(result);
    _route.close(true);
}

QCoro::Task<std::optional<NewOrderResult>> showNewOrderDialog(QWidget *context, NewOrderInputs inputs,
                                                              const CurrencyCatalog &currencies)
{
    std::optional<NewOrderResult> made;
    // The captured locals live in the coroutine frame, so the dialog's reference to made stays
    // valid through the wait. inputs is moved out, so the builder can serve only one call.
    LDialogBuilder builder = [&inputs, &currencies, &made](LRoute &route) -> QWidget * {
        auto *body = new NewOrderDialog(std::move(inputs), currencies, route, made);
        return body->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    co_return closed.isValid() ? made : std::nullopt;
}

QHash<QString, qint64> suggestedFrom(PurchaseOrderRepository &orders, const QString &supplierId)
{
    QHash<QString, qint64> suggested;
    for (const SuggestedPurchase &suggestion : orders.suggested()) {
        if (suggestion.supplierId == supplierId) {
            // insert replaces, so with two suggestions for one product the later quantity counts.
            suggested.insert(suggestion.productId, suggestion.quantity);
        }
    }
    return suggested;
}
