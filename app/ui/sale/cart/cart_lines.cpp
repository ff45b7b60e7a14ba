/*
 * Shows the cart as a scrolling list with its last line on top, making rows only as they are
 * needed. refresh() fits the slots to the cart and decides how many rows should exist; buildMore()
 * then makes or replaces those whose content changed, comparing the snapshot from viewOf() with
 * the one kept in the slot, and rowFor() turns a snapshot into widgets. Slots are indexed like the
 * cart and layout positions run the other way, so _built counts rows from the cart's end. Taps and
 * buttons go to SaleActions, not to the cart itself.
 */
#include "ui/sale/cart/cart_lines.h"

#include "domain/sale/cart.h"
#include "l10n/money_format.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/sale/screen/sale_actions.h"
#include "ui/sale/screen/sale_screen_inputs.h"
#include "ui/sale/screen/sale_screen_logic.h"
#include "ui/sale/screen/sale_surface.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr QRgb selectedFill = 0xFFEAF2FF;
// The mathematical minus sign U+2212, not the hyphen of the keyboard.
const QString minus = QString(QChar(0x2212));

} // namespace

// The equal stretches above and below hold both texts in the vertical middle.
QWidget *buildEmptyCart()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("carrito-vacio"));
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    auto *mark = saleText(QStringLiteral("lumaro"), 22, 800, LPalette::line);
    mark->setAlignment(Qt::AlignHCenter);
    column->addWidget(mark);
    auto *text = saleText(QStringLiteral("Pasa el primer producto"), 13, 500, LPalette::faint);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return box;
}

namespace {

// The amount, with the gross above it only when the view carries one. The minimum width keeps the
// stepper beside it in the same place from row to row, until an amount needs more than 82 px.
QWidget *amountColumn(const CartLineView &view)
{
    auto *box = new QWidget;
    box->setMinimumWidth(82);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (view.gross) {
        auto *gross = saleText(*view.gross, 11, 500, LPalette::faint);
        gross->setObjectName(QStringLiteral("renglon-bruto"));
        gross->setAlignment(Qt::AlignRight);
        column->addWidget(gross);
    }
    auto *amount = saleText(view.amount, 14, 800, LPalette::ink);
    amount->setObjectName(QStringLiteral("renglon-importe"));
    amount->setAlignment(Qt::AlignRight);
    column->addWidget(amount);
    return box;
}

// The label takes the stretch, which pushes the amount to the right edge. The key names the label
// alone.
void addAdjustment(QVBoxLayout *column, const QString &label, const QString &amount, const QString &key)
{
    auto *row = new QHBoxLayout;
    auto *text = saleText(label, 11.5, 600, LPalette::accent);
    text->setObjectName(key);
    row->addWidget(text, 1);
    row->addWidget(saleText(amount, 11.5, 600, LPalette::accent));
    column->addLayout(row);
}

// Looks the tool up by its id; none means that this sale does not offer a price change. The result
// is a copy, so it does not depend on the tools vector staying as it is.
std::optional<SaleAction> cartLineChangePriceTool(const SaleActions &sale)
{
    const std::vector<SaleAction> &tools = sale.inputs().tools;
    const auto change = std::find_if(tools.begin(), tools.end(), [](const SaleAction &a) {
        return a.id == QStringLiteral("change_price");
    });
    if (change == tools.end()) {
        return std::nullopt;
    }
    return *change;
}

} // namespace

CartLines::CartLines(SaleActions &sale, bool desk, QWidget *parent)
    : QScrollArea(parent)
    , _sale(sale)
    , _desk(desk)
{
    auto *list = new SaleSurface(LPalette::surface);
    _column = new QVBoxLayout(list);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Rows are inserted before this stretch, which takes the spare height and keeps a short list
    // at the top.
    _column->addStretch(1);
    // The list grows to hold a new row in the same pass that lays the rows out: left to the scroll
    // area, that comes a turn later, and every row is first squeezed into the old height, laid
    // out and drawn too short, then laid out and drawn again.
    _column->setSizeConstraint(QLayout::SetMinimumSize);
    setObjectName(QStringLiteral("renglones"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(list);
    QScrollBar *bar = verticalScrollBar();
    // Adds 20 rows once the view is within half a page of the end: with a maximum of 2000 and a
    // page of 600, from 1700 on. It stops when each line has its row.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (_built < static_cast<int>(_slots.size()) && value >= bar->maximum() - bar->pageStep() / 2) {
            buildMore(20);
        }
    });
}

// Call it after a change in the cart, its prices or the selection. A slot belongs to an index and
// not to a product: taking the middle one of three lines away retires the last row and redraws the
// middle one with the line that moved into its index.
void CartLines::refresh()
{
    const int count = static_cast<int>(_sale.logic().cart().lines().size());
    // Lines gone from the end of the cart take their rows with them; the rows above slide up.
    for (int index = count; index < static_cast<int>(_slots.size()); ++index) {
        if (QWidget *row = _slots[static_cast<std::size_t>(index)].row) {
            retireWidget(row);
        }
    }
    // Slots added here have no row yet; buildMore() makes one when their position falls within
    // _built.
    _slots.resize(static_cast<std::size_t>(count));
    // The header, function row and footer take about 280 px; a desk row is about 47 px tall.
    const int rowsInView = std::max(4, (_sale.windowSize().height() - 280) / 44 + 2);
    // _built shrinks only with the cart, so rows already reached by scrolling stay. A window 720
    // px high asks for (720 - 280) / 44 + 2 = 12 rows: a cart of 3 gets 3, and one of 50 with 32
    // rows made keeps its 32.
    _built = std::min(count, std::max(_built, rowsInView));
    // A selection moved from the keyboard may reach past the rows made so far, and out of view.
    const std::optional<int> selected = _sale.logic().validSelectedLine();
    if (selected) {
        _built = std::max(_built, count - *selected);
    }
    // Zero adds no rows beyond _built; the call still makes the missing ones and replaces those
    // whose view changed.
    buildMore(0);
    // Scrolls only when the selection itself changed, so a new quantity or price does not pull the
    // user back from where they scrolled.
    if (selected != _shownSelection) {
        _shownSelection = selected;
        if (selected) {
            showSelected();
            // The row made for the selection is laid out a turn later; it is brought into view
            // again once it has its place.
            QTimer::singleShot(0, this, [this] { showSelected(); });
        }
    }
}

void CartLines::showSelected()
{
    // Checked on each call, because the delayed one may come after the cart has shrunk or the
    // selection has gone.
    if (!_shownSelection || *_shownSelection >= static_cast<int>(_slots.size())) {
        return;
    }
    QWidget *row = _slots[static_cast<std::size_t>(*_shownSelection)].row;
    if (row == nullptr) {
        return;
    }
    ensureWidgetVisible(row, 0, 0);
    // On a short window the whole cart panel scrolls too: the row must be in its view as well.
    for (QWidget *up = parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up)) {
            area->ensureWidgetVisible(row, 0, 0);
        }
    }
}

// Goes from the top position down, so that when a row is inserted at `position` those above it are
// already in place. A line added at the cart's end gets a new index and position 0, while the
// other rows keep their index and need no rebuilding unless their view changed.
void CartLines::buildMore(int howMany)
{
    const int count = static_cast<int>(_slots.size());
    _built = std::min(count, _built + howMany);
    for (int position = 0; position < _built; ++position) {
        const int index = count - 1 - position;
        Slot &slot = _slots[static_cast<std::size_t>(index)];
        CartLineView view = viewOf(index);
        // A row whose snapshot is equal is left alone, which spares its widgets on a refresh that
        // concerns other lines.
        if (slot.row && slot.view == view) {
            continue;
        }
        QWidget *row = rowFor(view);
        if (slot.row) {
            // replaceWidget() returns the layout item of the old row and leaves it to the caller,
            // hence the delete; the old widget itself is retired separately.
            delete _column->replaceWidget(slot.row, row);
            retireWidget(slot.row);
        } else {
            _column->insertWidget(position, row);
        }
        slot = {.row = row, .view = std::move(view)};
    }
}

// Gathers what a row shows as ready texts and flags, so that two states of a line can be compared
// with ==.
CartLineView CartLines::viewOf(int index) const
{
    const SaleScreenLogic &logic = _sale.logic();
    const SaleLine &line = logic.cart().lines()[static_cast<std::size_t>(index)];
    const CurrencyCatalog &currencies = _sale.currencies();
    const std::vector<PricedLine> &pricedLines = _sale.pricing().lines();
    // The priced lines may be fewer than the cart's; a line without a price of its own is shown
    // without promotion or discount.
    const PricedLine *priced = static_cast<std::size_t>(index) < pricedLines.size()
                                   ? &pricedLines[static_cast<std::size_t>(index)]
                                   : nullptr;
    // With no line selected, comparing the empty optional with the index gives false.
    CartLineView view{.index = index,
                      .description = line.product().description,
                      .unitPrice = formatMoney(line.unitPrice, currencies),
                      .quantity = quantityText(line),
                      .selected = logic.validSelectedLine() == index,
                      .blocked = logic.blocked()};
    // Without a priced line the amount is unit price times quantity, rounded to the nearest cent:
    // 1999 × 0.5 = 999.5 becomes 1000.
    const qint64 shown =
        priced ? priced->shownAmount()
               : static_cast<qint64>(std::llround(static_cast<double>(line.unitPrice) * line.quantity));
    view.amount = formatMoney(shown, currencies);
    // The gross appears only when it differs from the amount shown, so a line at its full price
    // has a single figure.
    if (priced && priced->shownAmount() != priced->gross) {
        view.gross = formatMoney(priced->gross, currencies);
    }
    if (priced && priced->promo) {
        view.promotion = QStringLiteral("Promoción ") + priced->promo->label();
        view.promotionAmount = minus + formatMoneyCode(priced->promotionDiscount(), currencies);
    }
    // A discount set on the line but worth nothing after pricing gets no row.
    if (priced && line.discount && priced->lineDiscount > 0) {
        view.discount = QStringLiteral("Descuento ") + line.discount->label();
        view.discountAmount = minus + formatMoneyCode(priced->lineDiscount, currencies);
    }
    view.changePrice = view.selected && cartLineChangePriceTool(_sale).has_value();
    return view;
}

// Builds the widgets for one snapshot. The callbacks capture the index and the sale, never the
// view, because buildMore() moves the view into the slot after this returns.
QWidget *CartLines::rowFor(const CartLineView &view)
{
    SaleActions &sale = _sale;
    const int index = view.index;
    auto *row = new SaleSurface(view.selected ? selectedFill : LPalette::surface,
                                view.selected ? SaleSurface::Rule::none : SaleSurface::Rule::bottom);
    row->setObjectName(QStringLiteral("renglon-%1").arg(index));
    row->setAction([&sale, index] { sale.toggleLine(index); });
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(4);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(saleText(view.description, 13.5, 600, LPalette::ink));
    texts->addWidget(saleText(view.unitPrice, 11, 500, LPalette::muted));
    SStepperSpec stepper{.text = view.quantity,
                         .height = _desk ? 30.0 : 34.0,
                         .minusKey = QStringLiteral("Quitar uno"),
                         .plusKey = QStringLiteral("Agregar uno")};
    // While the sale is blocked the stepper gets no callbacks, so its buttons change nothing.
    if (!view.blocked) {
        // stepLine() gives a task that this plain callback cannot await, so runDetached() takes it
        // over.
        stepper.onMinus = [&sale, index] { runDetached(sale.stepLine(index, -1), QStringLiteral("paso")); };
        stepper.onPlus = [&sale, index] { runDetached(sale.stepLine(index, +1), QStringLiteral("paso")); };
    }
    auto *main = new QHBoxLayout;
    main->setSpacing(10);
    // At the desk the texts, stepper and amount share one line; otherwise the texts take a line of
    // their own, with the stepper and the amount below.
    if (_desk) {
        main->addLayout(texts, 1);
        main->addWidget(new SStepper(stepper), 0, Qt::AlignVCenter);
        main->addWidget(amountColumn(view), 0, Qt::AlignVCenter);
        column->addLayout(main);
    } else {
        column->addLayout(texts);
        main->addWidget(new SStepper(stepper), 0, Qt::AlignVCenter);
        main->addStretch(1);
        main->addWidget(amountColumn(view), 0, Qt::AlignVCenter);
        column->addLayout(main);
    }
    if (view.promotion) {
        addAdjustment(column, *view.promotion, view.promotionAmount, QStringLiteral("promo-renglon"));
    }
    if (view.discount) {
        addAdjustment(column, *view.discount, view.discountAmount, QStringLiteral("descuento-renglon"));
    }
    // Only the selected row has this bar, which is why its remove button can act on the selection
    // instead of an index.
    if (view.selected) {
        auto *bar = new QHBoxLayout;
        if (view.changePrice) {
            bar->addWidget(new SBtn({.key = QStringLiteral("cambiar-precio-renglon"),
                                     .label = QStringLiteral("Cambiar precio"),
                                     .icon = LIcons::tag(),
                                     .onPressed =
                                         [&sale] {
                                             // Looked up again on the press, since the tools may
                                             // have changed after the row was drawn; if the tool
                                             // is gone, nothing happens.
                                             if (std::optional<SaleAction> action =
                                                     cartLineChangePriceTool(sale)) {
                                                 sale.runDetachedAction(*action);
                                             }
                                         },
                                     .tone = SBtnTone::white,
                                     .expand = true}),
                           1);
        }
        bar->addWidget(new SBtn({.key = QStringLiteral("quitar-renglon"),
                                 .label = QStringLiteral("Quitar"),
                                 .icon = LIcons::close(),
                                 .onPressed = [&sale] { sale.removeSelected(); },
                                 .tone = SBtnTone::danger,
                                 .expand = true}),
                       1);
        column->addLayout(bar);
    }
    return row;
}
