/*
 * Shows the page where a cashier counts in a supplier's delivery and records it, paid now or owed.
 * Scans, suggestions and row edits go to the logic object, which owns the lines; the screen then
 * redraws from it. A change in the set of lines rebuilds the rows, while typing in a row refreshes
 * just the figures, so the field in use survives. Dialogs run as detached coroutines that check
 * the screen still exists after each wait. Every way out ends in close, which reports to the owner
 * once.
 */
#include "ui/reception/receive_goods_screen.h"

#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "exports/export_text.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_expiry_field.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/reception/receive_expiry_dialog.h"
#include "ui/reception/receive_goods_table.h"
#include "ui/reception/receive_pay_now_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Beside the page's content; narrow screens keep only a line's own inset.
constexpr int receptionPageMargin = 24;
// What a vertical scroll bar may take from the page once the lines outgrow it.
constexpr int receptionScrollBarRoom = 16;

// The unit cost as the cost field shows it: pesos with two decimals, no sign.
QString receptionCostText(qint64 cents)
{
    // 1250 cents read "12.50", a form the field's own reader takes back as pesos.
    return QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

// Empties a layout for good, nested layouts included. Removing the items alone would leave their
// widgets on the page, since those belong to the parent widget and not to the layout.
void clearReceptionLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deferred, because the press being handled often comes from a widget in this very
            // layout, such as a row's minus button. Deleting it at once would destroy the button
            // and its callback while they still run.
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearReceptionLayout(inner);
        }
        // takeAt gives up ownership of the item. For a nested layout the item is the layout
        // itself, so this line frees it too.
        delete item;
    }
}

} // namespace

// Builds the fixed frame once: header, fields, empty slots and footer. What depends on the
// delivery is filled into the slots later.
ReceiveGoodsScreen::ReceiveGoodsScreen(const ReceptionStores &stores, const Supplier &supplier,
                                       ReceptionInputs inputs, Closed onClosed, QWidget *parent)
    : QWidget(parent)
    , _logic(stores, supplier, std::move(inputs.order))
    , _currencies(stores.currencies)
    , _clock(stores.clock)
    , _requireWithdrawal(std::move(inputs.requireWithdrawal))
    , _createProduct(std::move(inputs.createProduct))
    , _onClosed(std::move(onClosed))
    , _scan(new LTextController(QString(), this))
    , _reference(new LTextController(QString(), this))
{
    setObjectName(QStringLiteral("recibir-mercancia"));
    lHoldKeysOffTheTabChain(this);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // Kept so a resize can change the page's side margins.
    _pageColumn = column;
    column->setContentsMargins(receptionPageMargin, 20, receptionPageMargin, 20);
    column->setSpacing(14);
    const std::optional<PurchaseOrder> &order = _logic.order();
    column->addWidget(
        new LHeader({.title = order ? QStringLiteral("Recibir ") + order->number : QStringLiteral("Recibir"),
                     .subtitle = supplier.name,
                     .subtitleKey = QStringLiteral("receive-supplier"),
                     .onBack = [this] { leave(); },
                     .backLabel = QStringLiteral("Volver")}));

    // A plain box layout, since its direction turns to top-to-bottom on a narrow window.
    _fieldsRow = new QBoxLayout(QBoxLayout::LeftToRight);
    _fieldsRow->setSpacing(12);
    _scanField = new SField({.controller = _scan,
                             .fieldKey = QStringLiteral("receive-scan"),
                             .hint = QStringLiteral("Escanea o busca lo que te entregó"),
                             .icon = LIcons::search(),
                             .onChanged = [this](const QString &text) { scanChanged(text); },
                             .onSubmitted = [this](const QString &text) { scanSubmitted(text); },
                             .autofocus = true});
    _fieldsRow->addWidget(_scanField, 1);
    _fieldsRow->addWidget(new LTextField({.fieldKey = QStringLiteral("receive-reference"),
                                          .controller = _reference,
                                          .hint = QStringLiteral("Remisión (opcional)")}));
    column->addLayout(_fieldsRow);

    _error =
        receptionLabel(QString(), receptionText(600, LPalette::danger, 13), QStringLiteral("receive-error"));
    _error->setMaxLines(0);
    _error->hide();
    column->addWidget(_error);
    // The offer, suggestions, lines and supplied products each get their own layout here, so they
    // keep this order on the page whichever of them is refilled first.
    _offer = new QVBoxLayout;
    column->addLayout(_offer);
    _suggestions = new QVBoxLayout;
    _suggestions->setSpacing(6);
    column->addLayout(_suggestions);
    _lines = new QVBoxLayout;
    _lines->setSpacing(8);
    column->addLayout(_lines);
    _supplied = new QVBoxLayout;
    _supplied->setSpacing(10);
    column->addLayout(_supplied);
    // Takes up the spare height, so a short delivery stays at the top of the page.
    column->addStretch(1);

    auto *scroll = new LScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);

    // The footer sits outside the scroll area, so the total and the buttons stay in view however
    // many lines there are.
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("receive-footer"));
    // The total beside the buttons, or over them when they do not fit beside it.
    _footerRow = new QBoxLayout(QBoxLayout::LeftToRight, footer);
    _footerRow->setContentsMargins(receptionPageMargin, 12, receptionPageMargin, 16);
    _footerRow->setSpacing(12);
    auto *figures = new QVBoxLayout;
    figures->setSpacing(2);
    _totalCaption =
        receptionLabel(QStringLiteral("Total de la entrada"), receptionText(600, LPalette::muted, 12));
    figures->addWidget(_totalCaption);
    _total = receptionLabel(formatMoneyCode(0, _currencies), receptionText(800, LPalette::ink, 22, true),
                            QStringLiteral("receive-total"));
    figures->addWidget(_total);
    _footerRow->addLayout(figures, 1);
    _buttonsRow = new QBoxLayout(QBoxLayout::LeftToRight);
    QBoxLayout *buttons = _buttonsRow;
    buttons->setSpacing(12);
    // Both buttons start without a press handler; showConfirmable gives them one once there is
    // something to record.
    _confirmButton = new LPrimaryButton({.key = QStringLiteral("confirm-delivery"),
                                         .label = QStringLiteral("Pagar después"),
                                         .keyHint = QStringLiteral("F12")});
    buttons->addWidget(_confirmButton, 1, Qt::AlignVCenter);
    _payButton = new LPrimaryButton({.key = QStringLiteral("receive-and-pay"),
                                     .label = QStringLiteral("Recibir y pagar"),
                                     .tone = LButtonTone::charge});
    buttons->addWidget(_payButton, 1, Qt::AlignVCenter);
    _footerRow->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(footer);
    // Must come last: it runs through showFigures and layoutFooter, which use the error label, the
    // total and both buttons.
    rebuildLines();
}

void ReceiveGoodsScreen::scanChanged(const QString &text)
{
    // Below two letters the logic returns an empty list, so erasing the text also takes the
    // suggestions away.
    rebuildSuggestions(_logic.suggestionsFor(text));
}

void ReceiveGoodsScreen::scanSubmitted(const QString &text)
{
    // A stray Enter on an empty field neither raises an error nor clears one.
    if (text.trimmed().isEmpty()) {
        return;
    }
    if (_logic.submitScan(text)) {
        _scan->setText(QString());
        rebuildSuggestions({});
        rebuildLines();
    } else {
        // The text stays in the field to be corrected. No line changed, so it is enough to show
        // the error and perhaps the offer to create the product.
        showFigures();
    }
    // Focus returns after a hit or a miss, so the next box can be scanned without touching the
    // mouse.
    _scanField->input()->setFocus(Qt::OtherFocusReason);
}

// Shared by the suggestions, the supplied products and a product just created. Unlike a scan it
// needs no lookup and cannot miss.
void ReceiveGoodsScreen::add(const Product &product)
{
    _logic.addProduct(product);
    _scan->setText(QString());
    rebuildSuggestions({});
    rebuildLines();
    _scanField->input()->setFocus(Qt::OtherFocusReason);
}

void ReceiveGoodsScreen::rebuildSuggestions(const std::vector<Product> &products)
{
    clearReceptionLayout(_suggestions);
    for (const Product &product : products) {
        const QString label = product.code.isEmpty()
                                  ? product.description
                                  : product.description + QStringLiteral(" · ") + product.code;
        // The button keeps its own copy of the product, because the list passed in is gone by the
        // time it is pressed.
        _suggestions->addWidget(new SBtn({.key = QStringLiteral("receive-suggestion-") + product.id,
                                          .label = label,
                                          .icon = LIcons::box(),
                                          .onPressed = [this, product] { add(product); },
                                          .expand = true}));
    }
    const bool shown = !products.empty();
    // The supplied products give way to suggestions, so they are redrawn when suggestions appear
    // or vanish, not at every letter typed.
    if (shown != _suggestionsShown) {
        _suggestionsShown = shown;
        showSupplied();
    }
}

ReceptionColumns ReceiveGoodsScreen::columns() const
{
    // Until the first resize has measured the screen, the medium width stands in.
    return ReceptionColumns{.width = _width.value_or(ReceptionWidth::medium),
                            .againstOrder = _logic.order().has_value()};
}

// Recreates every row from the draft. Rows know their line by index alone, so this has to follow
// any change that adds, removes or reorders lines.
void ReceiveGoodsScreen::rebuildLines()
{
    clearReceptionLayout(_lines);
    // These labels belong to the rows just cleared; keeping them would leave pointers to deleted
    // widgets.
    _amounts.clear();
    const std::vector<SupplierDeliveryLine> &lines = _logic.draft().lines();
    if (lines.empty()) {
        auto *hint = receptionLabel(QStringLiteral("Escanea la primera caja para empezar"),
                                    receptionText(600, LPalette::muted, 15), QStringLiteral("receive-empty"));
        hint->setAlignment(Qt::AlignHCenter);
        _lines->addSpacing(32);
        _lines->addWidget(hint);
    } else {
        _lines->addWidget(receptionTableHeader(columns()));
        for (std::size_t index = 0; index < lines.size(); ++index) {
            _lines->addWidget(buildLine(index));
        }
    }
    showSupplied();
    // Also fills in the line amounts, which buildLine leaves blank.
    showFigures();
}

void ReceiveGoodsScreen::showSupplied()
{
    clearReceptionLayout(_supplied);
    // A starting aid only: it goes away with the first line and comes back when the last one is
    // removed. The slot was cleared above, so returning here leaves it empty.
    if (_logic.hasLines() || _suggestionsShown) {
        return;
    }
    const std::vector<Product> supplied = _logic.suppliedProducts();
    if (supplied.empty()) {
        return;
    }
    _supplied->addSpacing(12);
    auto *heading = new LLabel(QStringLiteral("LO QUE TE SURTE"));
    heading->setObjectName(QStringLiteral("receive-supplied"));
    _supplied->addWidget(heading);
    auto *pills = new LWrapLayout(8, 8);
    for (const Product &product : supplied) {
        pills->addWidget(new SBtn({.key = QStringLiteral("receive-supplied-") + product.id,
                                   .label = product.description,
                                   .icon = LIcons::box(),
                                   .onPressed = [this, product] { add(product); }}));
    }
    _supplied->addLayout(pills);
}

// Makes the row of one line, with its parts arranged in columns or stacked according to the
// current width. The callbacks capture the index and not the line, because the reference below is
// good only until the draft changes.
QWidget *ReceiveGoodsScreen::buildLine(std::size_t index)
{
    const SupplierDeliveryLine &line = _logic.draft().lines()[index];
    const ReceptionColumns shown = columns();
    const int at = static_cast<int>(index);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("line-%1-%2").arg(line.productId).arg(at));
    auto *description = receptionLabel(line.description, receptionText(700, LPalette::ink, 14));
    description->setMaxLines(1);
    auto *about = new QVBoxLayout;
    about->setSpacing(4);
    about->addWidget(description);
    const std::optional<double> ordered = _logic.orderedQuantity(line.productId);
    // With 10 ordered, 8 counted is short, while 10 or 12 is not. Without an order, or for a
    // product not on it, nothing is flagged.
    const bool arrivedShort = ordered && line.quantity < *ordered;
    const LTextStyle warning = receptionText(600, toneColors(LTone::amber).ink, 12);
    // Stacked rows have no ordered column, so the figure goes into the text: 8 of 10 reads "Llegó
    // menos de lo pedido (10)" and 10 of 10 reads "Pedido 10". The column layout needs just the
    // warning.
    if (shown.stacked() && ordered) {
        const QString text = arrivedShort ? QStringLiteral("Llegó menos de lo pedido (")
                                                + formatQuantity(*ordered) + QStringLiteral(")")
                                          : QStringLiteral("Pedido ") + formatQuantity(*ordered);
        about->addWidget(receptionLabel(text,
                                        arrivedShort ? warning : receptionText(600, LPalette::muted, 12),
                                        QStringLiteral("line-ordered-%1").arg(at)));
    } else if (arrivedShort) {
        about->addWidget(receptionLabel(QStringLiteral("Llegó menos de lo pedido"), warning,
                                        QStringLiteral("line-ordered-%1").arg(at)));
    }
    QString expiry = QStringLiteral("Anotar");
    if (line.expiresAt) {
        expiry = LExpiryField::format(*line.expiresAt);
        if (line.lot && !line.lot->isEmpty()) {
            expiry += QStringLiteral(" · ") + *line.lot;
        }
    }
    auto *expiryButton = new SBtn({.key = QStringLiteral("line-expiry-%1").arg(at),
                                   .label = expiry,
                                   .icon = LIcons::note(),
                                   .onPressed = [this, index] { editExpiry(index); },
                                   .tooltip = QStringLiteral("Caducidad")});
    // Without a column of its own the button goes under the description; otherwise it is placed
    // with the columns further down.
    if (!shown.showsExpiry()) {
        about->addWidget(expiryButton, 0, Qt::AlignLeft);
    }

    // Both controllers are children of the row, so they go away with it at the next rebuild.
    auto *quantity = new LTextController(formatQuantity(line.quantity), row);
    auto *cost = new LTextController(receptionCostText(line.unitCost), row);
    auto *arrived = new QHBoxLayout;
    arrived->setSpacing(4);
    arrived->addWidget(new SBtn({.key = QStringLiteral("line-minus-%1").arg(at),
                                 .label = QStringLiteral("−"),
                                 .onPressed = [this, index] { stepLine(index, -1); },
                                 .tooltip = QStringLiteral("Uno menos")}));
    auto *quantityField = new SField({.controller = quantity,
                                      .fieldKey = QStringLiteral("line-qty-%1").arg(at),
                                      .onChanged =
                                          [this, index](const QString &text) {
                                              // The rows are not rebuilt here, as that would
                                              // destroy the field under the cursor. A refused text
                                              // stays visible in the field while the line keeps
                                              // its last good quantity, and showFigures brings up
                                              // the error.
                                              _logic.typeQuantity(index, text);
                                              showFigures();
                                          },
                                      .keyboardType = LKeyboardType::decimal});
    quantityField->setFixedWidth(64);
    arrived->addWidget(quantityField);
    arrived->addWidget(new SBtn({.key = QStringLiteral("line-plus-%1").arg(at),
                                 .label = QStringLiteral("+"),
                                 .onPressed = [this, index] { stepLine(index, 1); },
                                 .tooltip = QStringLiteral("Uno más")}));
    arrived->addStretch(1);
    auto *costs = new QHBoxLayout;
    costs->setSpacing(4);
    costs->addWidget(receptionLabel(QStringLiteral("$"), receptionText(600, LPalette::muted, 14)), 0,
                     Qt::AlignVCenter);
    auto *costField = new SField({.controller = cost,
                                  .fieldKey = QStringLiteral("line-cost-%1").arg(at),
                                  .onChanged =
                                      [this, index](const QString &text) {
                                          // Handled like the quantity: the amount and the total
                                          // follow each accepted keystroke.
                                          _logic.typeUnitCost(index, text);
                                          showFigures();
                                      },
                                  .keyboardType = LKeyboardType::decimal});
    costField->setFixedWidth(92);
    costs->addWidget(costField);
    costs->addWidget(
        receptionLabel(primaryCurrencyCode(_currencies), receptionText(600, LPalette::muted, 12)), 0,
        Qt::AlignVCenter);
    costs->addStretch(1);
    auto *amount = receptionLabel(QString(), receptionText(800, LPalette::ink, 15, true),
                                  QStringLiteral("line-amount-%1").arg(at));
    amount->setAlignment(Qt::AlignRight);
    amount->setFixedWidth(receptionColumn::amount);
    // Pushed in line order, because showFigures pairs label and line by position.
    _amounts.push_back(amount);

    auto *box = new QVBoxLayout(row);
    box->setContentsMargins(receptionColumn::inset, 10, receptionColumn::inset, 10);
    box->setSpacing(8);
    // Stacked, the description and amount share the first row and the quantity and cost controls
    // go beneath them.
    if (shown.stacked()) {
        auto *top = new QHBoxLayout;
        top->setSpacing(receptionColumn::gap);
        top->addLayout(about, 1);
        top->addWidget(amount, 0, Qt::AlignVCenter);
        box->addLayout(top);
        auto *controls = new QHBoxLayout;
        controls->setSpacing(receptionColumn::gap);
        controls->addLayout(arrived, 0);
        controls->addLayout(costs, 0);
        controls->addStretch(1);
        box->addLayout(controls);
    } else {
        auto *single = new QHBoxLayout;
        single->setSpacing(receptionColumn::gap);
        single->addLayout(about, 1);
        single->setAlignment(about, Qt::AlignVCenter);
        if (shown.showsOrdered()) {
            // The dash marks a product that arrived without being on the order.
            auto *orderedCell = receptionLabel(ordered ? formatQuantity(*ordered) : QStringLiteral("—"),
                                               receptionText(600, LPalette::muted, 14, true),
                                               QStringLiteral("line-ordered-qty-%1").arg(at));
            orderedCell->setAlignment(Qt::AlignRight);
            orderedCell->setFixedWidth(receptionColumn::ordered);
            single->addWidget(orderedCell, 0, Qt::AlignVCenter);
        }
        single->addWidget(receptionCell(arrived, receptionColumn::arrived), 0, Qt::AlignVCenter);
        single->addWidget(receptionCell(costs, receptionColumn::cost), 0, Qt::AlignVCenter);
        if (shown.showsExpiry()) {
            auto *expiryCell = new QHBoxLayout;
            expiryCell->addWidget(expiryButton);
            expiryCell->addStretch(1);
            single->addWidget(receptionCell(expiryCell, receptionColumn::expiry), 0, Qt::AlignVCenter);
        }
        single->addWidget(amount, 0, Qt::AlignVCenter);
        box->addLayout(single);
    }
    // A plain child widget does not paint its palette's window colour unless this is on.
    row->setAutoFillBackground(true);
    QPalette surface = row->palette();
    surface.setColor(QPalette::Window, QColor::fromRgba(LPalette::surface));
    row->setPalette(surface);
    return row;
}

void ReceiveGoodsScreen::stepLine(std::size_t index, int delta)
{
    _logic.step(index, delta);
    rebuildLines();
}

// Brings everything but the rows themselves up to date with the logic. It also replaces a message
// that a failed recording wrote straight into the error label.
void ReceiveGoodsScreen::showFigures()
{
    const QString &error = _logic.error();
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
    // Cleared every time, so the offer disappears once a product has been added.
    clearReceptionLayout(_offer);
    if (const std::optional<QString> &missing = _logic.notFound(); missing && _createProduct) {
        // Copied, because adding a product resets the text this reference points to.
        const QString code = *missing;
        _offer->addWidget(
            new SBtn(
                {.key = QStringLiteral("surtido-dar-de-alta"),
                 .label = QStringLiteral("Dar de alta «") + code + QStringLiteral("» y surtirlo"),
                 .icon = LIcons::box(),
                 .onPressed =
                     [this, code] { runDetached(createProductAsync(code), QStringLiteral("dar de alta")); }}),
            0, Qt::AlignLeft);
    }
    const std::vector<SupplierDeliveryLine> &lines = _logic.draft().lines();
    // The second bound keeps the loop inside the draft should there be more labels than lines.
    for (std::size_t index = 0; index < _amounts.size() && index < lines.size(); ++index) {
        _amounts[index]->setText(formatMoney(lines[index].amount(), _currencies));
    }
    _total->setText(formatMoneyCode(_logic.total(), _currencies));
    // Runs after the new total is set, because its text decides how much width the figures need.
    layoutFooter();
    showConfirmable();
}

void ReceiveGoodsScreen::showConfirmable()
{
    const bool open = _logic.canConfirm() && !_asking;
    // The current spec is read, changed in one field and set again, so the full width chosen by
    // layoutFooter is kept.
    LPrimaryButtonSpec later = _confirmButton->spec();
    later.onPressed = open ? std::function<void()>([this] { confirm(); }) : std::function<void()>();
    _confirmButton->setSpec(std::move(later));
    LPrimaryButtonSpec paid = _payButton->spec();
    paid.onPressed = open ? std::function<void()>([this] { payNow(); }) : std::function<void()>();
    _payButton->setSpec(std::move(paid));
}

// The code is taken by value because the coroutine outlives the button press that started it.
QCoro::Task<> ReceiveGoodsScreen::createProductAsync(QString code)
{
    QPointer<ReceiveGoodsScreen> alive(this);
    QCoro::Task<std::optional<Product>> creating = _createProduct(QPointer<QWidget>(this), code);
    const std::optional<Product> created = co_await std::move(creating);
    // The pointer is tested first: once the screen is deleted, reading its closed flag would touch
    // freed memory.
    if (!alive || _closed) {
        co_return;
    }
    if (created) {
        add(*created);
    } else {
        // Nothing was created, so the cashier goes back to the scan field with the offer still
        // showing.
        _scanField->input()->setFocus(Qt::OtherFocusReason);
    }
}

void ReceiveGoodsScreen::editExpiry(std::size_t index)
{
    runDetached(editExpiryAsync(index), QStringLiteral("caducidad del renglón"));
}

QCoro::Task<> ReceiveGoodsScreen::editExpiryAsync(std::size_t index)
{
    // Checked before the line is read to fill the dialog; setExpiry checks the index again after
    // the wait.
    if (index >= _logic.draft().lines().size()) {
        co_return;
    }
    QPointer<ReceiveGoodsScreen> alive(this);
    QCoro::Task<std::optional<LineExpiry>> asking =
        showLineExpiryDialog(this, _logic.draft().lines()[index], _clock);
    const std::optional<LineExpiry> chosen = co_await std::move(asking);
    // Leaving the dialog gives none and changes nothing, whereas a saved result without a date
    // clears the line's expiry.
    if (!alive || !chosen || _closed) {
        co_return;
    }
    _logic.setExpiry(index, chosen->expiresAt, chosen->lot);
    rebuildLines();
}

void ReceiveGoodsScreen::confirm()
{
    // Tested here as well as in showConfirmable, because F12 calls this without going through the
    // button.
    if (_closed || _asking || !_logic.canConfirm()) {
        return;
    }
    // An empty payment pays nothing now, so the whole delivery is owed to the supplier.
    record(DeliveryPayment{});
}

void ReceiveGoodsScreen::payNow()
{
    if (_closed || _asking || !_logic.canConfirm()) {
        return;
    }
    runDetached(payNowAsync(), QStringLiteral("recibir y pagar"));
}

// Asks how much is paid and how, obtains the right to take cash if needed, and then records. The
// screen may be destroyed during either wait, so each one is followed by a check.
QCoro::Task<> ReceiveGoodsScreen::payNowAsync()
{
    QPointer<ReceiveGoodsScreen> alive(this);
    // Holds back both buttons and F12 while a dialog is up, so the delivery cannot be recorded a
    // second way underneath it.
    _asking = true;
    showConfirmable();
    QCoro::Task<std::optional<DeliveryPayment>> asking =
        showReceivePayNowDialog(this, _logic.total(), _logic.isShiftOpen(), _currencies);
    const std::optional<DeliveryPayment> payment = co_await std::move(asking);
    if (!alive) {
        co_return;
    }
    bool allowed = payment.has_value();
    if (allowed && payment->method == SupplierPaymentMethod::cash && payment->amount > 0) {
        // Cash leaves the drawer: the same right as any other withdrawal.
        allowed = false;
        // Without a gate cash stays refused. Other methods, and a cash amount of zero, skip this
        // block and need no permission.
        if (_requireWithdrawal) {
            QCoro::Task<bool> gate = _requireWithdrawal(QPointer<QWidget>(this));
            allowed = co_await std::move(gate);
        }
        if (!alive) {
            co_return;
        }
    }
    // Released after a refusal or a cancelled dialog too, so the cashier can choose again with the
    // same lines.
    _asking = false;
    showConfirmable();
    if (allowed) {
        record(*payment);
    }
}

// The one place that records, for both buttons. After a failure the screen stays open with its
// lines, and since the logic has cleared its busy flag, the same buttons can try again.
void ReceiveGoodsScreen::record(const DeliveryPayment &payment)
{
    std::optional<Supplier> recorded;
    try {
        recorded = _logic.confirm(_reference->text(), payment);
    } catch (const UserError &error) {
        _error->setText(error.userMessage());
        _error->show();
        return;
    } catch (const std::exception &error) {
        qWarning("recibir mercancía: %s", error.what());
        _error->setText(
            QStringLiteral("No se pudo registrar la entrada. Nada quedó guardado: inténtalo otra vez."));
        _error->show();
        return;
    }
    // None means the logic had nothing to record or was already recording, so the screen stays as
    // it is.
    if (recorded) {
        close(recorded);
    }
}

void ReceiveGoodsScreen::leave()
{
    if (_closed) {
        return;
    }
    // With no lines there is nothing to lose, so no question is asked.
    if (!_logic.hasLines()) {
        close(std::nullopt);
        return;
    }
    // The answer arrives later, perhaps after the screen is gone, so the callback holds a guarded
    // pointer.
    QPointer<ReceiveGoodsScreen> alive(this);
    LRoute *asked = showLConfirm(this,
                                 {.title = QStringLiteral("¿Salir sin registrar la entrada?"),
                                  .message = QStringLiteral("Los renglones que capturaste se pierden."),
                                  .confirmLabel = QStringLiteral("Salir sin registrar"),
                                  .cancelLabel = QStringLiteral("Seguir capturando"),
                                  .cancelKey = QStringLiteral("seguir-recibiendo"),
                                  .confirmKey = QStringLiteral("descartar-entrada"),
                                  .icon = LIcons::warning(),
                                  .key = QStringLiteral("salir-de-recibir"),
                                  .tone = LTone::amber},
                                 [alive](bool drop) {
                                     if (alive && drop) {
                                         alive->close(std::nullopt);
                                     }
                                 });
    // With no route there is no question on screen to answer, so the screen closes directly and
    // the cashier is not stuck.
    if (asked == nullptr) {
        close(std::nullopt);
    }
}

void ReceiveGoodsScreen::close(const std::optional<Supplier> &recorded)
{
    if (_closed) {
        return;
    }
    // Set before the callback, so a call that comes back here from the owner returns at once and
    // the result is reported a single time.
    _closed = true;
    if (_onClosed) {
        _onClosed(recorded);
    }
}

void ReceiveGoodsScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        leave();
        event->accept();
        return;
    }
    // The same path as the "Pagar después" button: the delivery is recorded as owed.
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_F12) {
        confirm();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Picks the layout from the screen's width. The margins and footer follow every resize, while the
// rows are rebuilt only when the width class changes.
void ReceiveGoodsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ReceptionWidth width = receptionWidthOf(this->width());
    const int margin = width == ReceptionWidth::narrow ? receptionColumn::inset : receptionPageMargin;
    // A table whose columns would not fit beside the description stacks each line instead.
    if (width != ReceptionWidth::narrow
        && !ReceptionColumns{.width = width, .againstOrder = _logic.order().has_value()}.fitIn(
            this->width() - 2 * margin - receptionScrollBarRoom)) {
        width = ReceptionWidth::narrow;
    }
    for (QLayout *layout : {static_cast<QLayout *>(_pageColumn), static_cast<QLayout *>(_footerRow)}) {
        // Top and bottom margins differ between the page and the footer, so only the sides are
        // replaced.
        QMargins margins = layout->contentsMargins();
        margins.setLeft(margin);
        margins.setRight(margin);
        layout->setContentsMargins(margins);
    }
    // Before the early return below, because the footer's arrangement can change within one width
    // class.
    layoutFooter();
    // Rebuilding at every pixel of a drag would throw away the field being typed in.
    if (_width == width) {
        return;
    }
    _width = width;
    _fieldsRow->setDirection(width == ReceptionWidth::narrow ? QBoxLayout::TopToBottom
                                                             : QBoxLayout::LeftToRight);
    rebuildLines();
}

// With figures of 200 and buttons of 180 and 170, the buttons need 362 and the whole footer 574. A
// room of 600 holds it all in one row, 500 puts the total above the buttons, and 340 stacks the
// buttons too.
void ReceiveGoodsScreen::layoutFooter()
{
    // By what fits rather than by a width class: the total grows with the delivery.
    const QMargins margins = _footerRow->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const int gap = _footerRow->spacing();
    const int buttons = _confirmButton->sizeHint().width() + gap + _payButton->sizeHint().width();
    const int figures = std::max(_totalCaption->sizeHint().width(), _total->sizeHint().width());
    const bool sideBySide = figures + gap + buttons <= room;
    const bool buttonsInARow = buttons <= room;
    const auto direction = [](bool across) {
        return across ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    };
    // Compared first, so the frequent calls from typing and resizing leave an unchanged footer
    // alone.
    if (_footerRow->direction() != direction(sideBySide)) {
        _footerRow->setDirection(direction(sideBySide));
        for (LPrimaryButton *button : {_confirmButton, _payButton}) {
            LPrimaryButtonSpec spec = button->spec();
            // Under the total the buttons stretch to the full width; beside it they keep their
            // own.
            spec.fullWidth = !sideBySide;
            button->setSpec(std::move(spec));
        }
    }
    // Decided apart from the footer's direction, since the buttons may still fit side by side when
    // the total no longer does.
    if (_buttonsRow->direction() != direction(buttonsInARow)) {
        _buttonsRow->setDirection(direction(buttonsInARow));
    }
}
