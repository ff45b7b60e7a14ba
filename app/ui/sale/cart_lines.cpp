/*
 * Builds the scrolling list of cart lines, or a placeholder when the cart is empty. Rows are laid
 * out newest first while their handlers keep the cart's own index. A first batch fills the window
 * and further batches are added as the scroll bar nears its end, with one shared snapshot of the
 * pricing and one shared counter carrying the state between batches. Taps go back to the sale
 * screen, which does the actual changing.
 */
#include "ui/sale/cart_lines.h"

#include "domain/cart.h"
#include "ui/design/l_icons.h"
#include "ui/design/l_signal.h"
#include "ui/design/l_signal_button.h"
#include "ui/design/l_signal_controls.h"
#include "ui/design/l_tokens.h"
#include "ui/sale/sale_screen.h"
#include "ui/sale/sale_surface.h"
#include "ui/theme/money_format.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr QRgb selectedFill = 0xFFEAF2FF;
// U+2212 is the true minus sign, not the hyphen of the keyboard.
const QString minus = QString(QChar(0x2212));

// The stretches above and below keep the two texts in the middle of whatever height the panel
// gives. The widget has no parent yet, so the caller must put it in a layout.
QWidget *emptyCart()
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

// The minimum width keeps short amounts from narrowing the column, which would shift the stepper
// beside it from row to row.
QWidget *amountColumn(const PricedLine *priced, qint64 shown, const CurrencyCatalog &currencies)
{
    auto *box = new QWidget;
    box->setMinimumWidth(82);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The faint gross figure appears above the amount when a discount made the two differ. Without
    // a priced line there is nothing to compare, so the amount stands alone.
    if (priced && priced->shownAmount() != priced->gross) {
        auto *gross = saleText(formatMoney(priced->gross, currencies), 11, 500, LPalette::faint);
        gross->setObjectName(QStringLiteral("renglon-bruto"));
        gross->setAlignment(Qt::AlignRight);
        column->addWidget(gross);
    }
    auto *amount = saleText(formatMoney(shown, currencies), 14, 800, LPalette::ink);
    amount->setObjectName(QStringLiteral("renglon-importe"));
    amount->setAlignment(Qt::AlignRight);
    column->addWidget(amount);
    return box;
}

// The amount must come in positive, since the minus sign is put in front of it here. The key names
// the label, not the row.
void addAdjustment(QVBoxLayout *column, const QString &label, qint64 amount,
                   const CurrencyCatalog &currencies, const QString &key)
{
    auto *row = new QHBoxLayout;
    auto *text = saleText(label, 11.5, 600, LPalette::accent);
    text->setObjectName(key);
    row->addWidget(text, 1);
    row->addWidget(saleText(minus + formatMoneyCode(amount, currencies), 11.5, 600, LPalette::accent));
    column->addLayout(row);
}

// The index is the line's place in the cart, not on screen, and must be within the cart's lines
// because nothing checks it here. A null priced pointer is allowed. It is read while the row is
// being built and not kept by the handlers, which capture the screen and the index.
QWidget *lineRow(SaleScreen &screen, const SDense &dense, int index, const PricedLine *priced)
{
    SaleScreenLogic &logic = screen.logic();
    const SaleLine &line = logic.cart().lines()[static_cast<std::size_t>(index)];
    const CurrencyCatalog &currencies = *screen.inputs().currencies;
    const bool selected = logic.validSelectedLine() == index;
    auto *row = new SaleSurface(selected ? selectedFill : LPalette::surface,
                                selected ? SaleSurface::Rule::none : SaleSurface::Rule::bottom);
    row->setObjectName(QStringLiteral("renglon-%1").arg(index));
    row->setAction([&screen, index] { screen.toggleLine(index); });
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(4);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(saleText(line.product().description, 13.5, 600, LPalette::ink));
    texts->addWidget(saleText(formatMoney(line.unitPrice, currencies), 11, 500, LPalette::muted));
    SStepperSpec stepper{.text = quantityText(line),
                         .height = dense.desk() ? 30.0 : 34.0,
                         .minusKey = QStringLiteral("Quitar uno"),
                         .plusKey = QStringLiteral("Agregar uno")};
    // While the screen is blocked both handlers stay empty, so the stepper still shows the
    // quantity but has nothing to call.
    if (!logic.blocked()) {
        stepper.onMinus = [&screen, index] {
            runDetached(screen.stepLine(index, -1), QStringLiteral("paso"));
        };
        stepper.onPlus = [&screen, index] {
            runDetached(screen.stepLine(index, +1), QStringLiteral("paso"));
        };
    }
    // Without a priced line the amount is unit price times quantity with no discounts, rounded
    // half away from zero: 333 times 1.5 is 499.5 and shows as 500.
    const qint64 shown =
        priced ? priced->shownAmount()
               : static_cast<qint64>(std::llround(static_cast<double>(line.unitPrice) * line.quantity));
    auto *main = new QHBoxLayout;
    main->setSpacing(10);
    // A desk puts description, stepper and amount on one row. Elsewhere the description takes a
    // row of its own, leaving the full width below for the larger stepper and the amount.
    if (dense.desk()) {
        main->addLayout(texts, 1);
        main->addWidget(new SStepper(stepper), 0, Qt::AlignVCenter);
        main->addWidget(amountColumn(priced, shown, currencies), 0, Qt::AlignVCenter);
        column->addLayout(main);
    } else {
        column->addLayout(texts);
        main->addWidget(new SStepper(stepper), 0, Qt::AlignVCenter);
        main->addStretch(1);
        main->addWidget(amountColumn(priced, shown, currencies), 0, Qt::AlignVCenter);
        column->addLayout(main);
    }
    if (priced && priced->promo)
        addAdjustment(column, QStringLiteral("Promoción ") + priced->promo->label(),
                      priced->promotionDiscount(), currencies, QStringLiteral("promo-renglon"));
    // The label comes from the cart line and the amount from the pricing, so both must be there. A
    // discount that takes nothing off the line gets no row.
    if (priced && line.discount && priced->lineDiscount > 0)
        addAdjustment(column, QStringLiteral("Descuento ") + line.discount->label(), priced->lineDiscount,
                      currencies, QStringLiteral("descuento-renglon"));
    if (selected) {
        auto *bar = new QHBoxLayout;
        const std::vector<SaleAction> &tools = screen.inputs().tools;
        const auto change = std::find_if(tools.begin(), tools.end(), [](const SaleAction &a) {
            return a.id == QStringLiteral("change_price");
        });
        if (change != tools.end()) {
            // The button outlives this function, so its handler holds a copy of the action, not an
            // iterator into the screen's tools.
            const SaleAction action = *change;
            bar->addWidget(new SBtn({.key = QStringLiteral("cambiar-precio-renglon"),
                                     .label = QStringLiteral("Cambiar precio"),
                                     .icon = LIcons::tag(),
                                     .onPressed = [&screen, action] { screen.runDetachedAction(action); },
                                     .tone = SBtnTone::white,
                                     .expand = true}),
                           1);
        }
        // The handler needs no index because this bar is built on the selected row alone.
        bar->addWidget(new SBtn({.key = QStringLiteral("quitar-renglon"),
                                 .label = QStringLiteral("Quitar"),
                                 .icon = LIcons::close(),
                                 .onPressed = [&screen] { screen.removeSelected(); },
                                 .tone = SBtnTone::danger,
                                 .expand = true}),
                       1);
        column->addLayout(bar);
    }
    return row;
}

} // namespace

QWidget *buildTicketLines(SaleScreen &screen, const SDense &dense)
{
    const Cart &cart = screen.logic().cart();
    if (cart.isEmpty())
        return emptyCart();
    // A copy shared with the row builder below, so rows added later by scrolling show figures from
    // the same pricing as the first ones.
    auto pricing = std::make_shared<const CartPricing>(screen.pricing());
    auto *list = new SaleSurface(LPalette::surface);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch stays last in the column. Rows are inserted before it, which keeps a short cart
    // at the top of the list.
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("renglones"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);

    // Rows are made as they come into view: a scan into a long cart rebuilds only what shows.
    const int count = static_cast<int>(cart.lines().size());
    // Shared because the lambda that uses it is copied into the scroll handler. With a plain int
    // each copy would count alone, and the handler would build the first rows again.
    auto built = std::make_shared<int>(0);
    // It runs again after this function has returned, so dense is captured by value. The screen is
    // held by reference and must outlive the list.
    auto addRows = [&screen, dense, pricing, column, built, count](int howMany) {
        const int until = std::min(count, *built + howMany);
        for (; *built < until; ++*built) {
            // Counts down from the newest line: with 5 lines the first row built is index 4 and
            // the last is index 0.
            const int index = count - 1 - *built;
            // The pricing may hold fewer lines than the cart, in which case the row falls back to
            // its plain amount.
            const PricedLine *priced = static_cast<std::size_t>(index) < pricing->lines().size()
                                           ? &pricing->lines()[static_cast<std::size_t>(index)]
                                           : nullptr;
            column->insertWidget(*built, lineRow(screen, dense, index, priced));
        }
    };
    // The header, function row and footer take about 280 px; a desk row is about 47 px tall.
    const int rowsInView = std::max(4, (windowSizeOf(&screen).height() - 280) / 44 + 2);
    // A window 1000 px high gives 720 / 44 = 16, plus 2, so 18 rows at first. One 300 px high
    // gives 0 plus 2, raised to the minimum of 4. Dividing by less than a row's height errs
    // towards a few rows too many, so the list can overflow and be scrolled.
    addRows(rowsInView);
    QScrollBar *bar = scroll->verticalScrollBar();
    // Adds 20 rows once the view is within half a page of the end: with a maximum of 1000 and a
    // page step of 400, from 800 on. The new rows push the maximum further down, so the next batch
    // waits for more scrolling. With the list as context, the connection ends when the list is
    // destroyed.
    QObject::connect(bar, &QScrollBar::valueChanged, list, [bar, addRows, built, count](int value) {
        if (*built < count && value >= bar->maximum() - bar->pageStep() / 2)
            addRows(20);
    });
    return scroll;
}
