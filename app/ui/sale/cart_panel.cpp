/*
 * Assembles the cart side of the sale screen from small builders, each reading the screen's
 * present state and returning a widget. Optional parts return null when they have nothing to show,
 * and the panel skips them. Nothing here updates a part in place except the payment block's
 * initial view: a tap calls back into the screen, and the panel shows the outcome when it is built
 * again. Handlers capture the screen by reference, so it must outlive the panel. Other data they
 * need is copied into them.
 */
#include "ui/sale/cart_panel.h"

#include "domain/cart.h"
#include "ui/design/l_icons.h"
#include "ui/design/l_signal.h"
#include "ui/design/l_signal_button.h"
#include "ui/sale/cart_lines.h"
#include "ui/sale/discount_summary.h"
#include "ui/sale/quick_cash_panel.h"
#include "ui/sale/sale_screen.h"
#include "ui/sale/sale_surface.h"
#include "ui/theme/money_format.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Without a label the button shows its icon alone, so the tooltip carries the meaning and the
// keyboard shortcut.
SBtn *headerButton(const QString &key, const QString &icon, const QString &tooltip,
                   std::function<void()> action, std::optional<QString> label = std::nullopt)
{
    return new SBtn({.key = key,
                     .label = std::move(label),
                     .icon = icon,
                     .onPressed = std::move(action),
                     .tone = SBtnTone::quiet,
                     .tooltip = tooltip});
}

// The number of buttons depends on the state: each one is added when its tool is available, so the
// title block takes the stretch and fills what they leave.
QWidget *header(SaleScreen &screen, const SDense &dense)
{
    SaleScreenLogic &logic = screen.logic();
    const bool empty = logic.cart().isEmpty();
    auto *box = new SaleSurface(LPalette::surface, SaleSurface::Rule::bottom);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 10, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(saleText(QStringLiteral("Carrito"), 15, 800, LPalette::ink));
    texts->addWidget(saleText(empty ? QStringLiteral("Sin productos") : piecesText(logic.pieces()), 12, 500,
                              LPalette::muted));
    auto *tile = new SaleSurface(LPalette::accentFill, SaleSurface::Rule::none, 8);
    tile->setFixedSize(34, 34);
    auto *tileIcon = new QHBoxLayout(tile);
    tileIcon->setContentsMargins(0, 0, 0, 0);
    // A button with no key and no handler, used merely to draw the cart icon inside the tile.
    tileIcon->addWidget(new SBtn({.icon = DesignIcons::cart(), .tone = SBtnTone::quiet}));
    row->addWidget(tile);
    row->addLayout(texts, 1);
    // The counter is an optional callback. A screen without one counts as having no held sales,
    // which also hides the resume button.
    const int held = screen.inputs().heldCount ? screen.inputs().heldCount() : 0;
    // An empty result means the tool cannot be offered now, and the button is left out instead of
    // being shown disabled. The other tools below follow the same pattern.
    if (auto hold = screen.cartTool(QStringLiteral("hold"), false, true))
        row->addWidget(headerButton(QStringLiteral("carrito-pausar"), LIcons::pause(),
                                    QStringLiteral("Poner en espera (Fin)"), hold));
    // With nothing held there is nothing to resume. Otherwise the button carries the number of
    // held sales as its label.
    if (held > 0) {
        if (auto resume = screen.cartTool(QStringLiteral("resume"), false, false))
            row->addWidget(headerButton(QStringLiteral("carrito-espera"), LIcons::receipt(),
                                        QStringLiteral("Ventas en espera (RePág)"), resume,
                                        QString::number(held)));
    }
    if (auto change = screen.cartTool(QStringLiteral("change_price"), true, true))
        row->addWidget(headerButton(QStringLiteral("carrito-cambiar-precio"), LIcons::tag(),
                                    QStringLiteral("Cambiar precio (AvPág)"), change));
    // Left out for an empty cart, which has nothing to clear, and while the screen is blocked.
    if (!empty && !logic.blocked())
        row->addWidget(headerButton(
            QStringLiteral("vaciar-carrito"), LIcons::close(), QStringLiteral("Vaciar el carrito (Esc)"),
            [&screen] { runDetached(screen.clearCart(), QStringLiteral("vaciar")); }));
    // On a phone the cart can be opened and closed over the sale, so it needs its own way out.
    if (dense.phone())
        row->addWidget(headerButton(QStringLiteral("cerrar-carrito"), LIcons::close(),
                                    QStringLiteral("Cerrar carrito"),
                                    [&screen] { screen.setPhoneCartOpen(false); }));
    return box;
}

// Shows those of the four functions that the screen offers. Returns null when it offers none of
// them, so the caller must check before adding the row.
QWidget *functionRow(SaleScreen &screen, const SDense &dense)
{
    // This list fixes both which functions appear and their order from left to right, whatever
    // order the screen returns them in.
    static const QStringList order{QStringLiteral("customer"), QStringLiteral("discount"),
                                   QStringLiteral("note"), QStringLiteral("sales_history")};
    SaleScreenLogic &logic = screen.logic();
    const Cart &cart = logic.cart();
    const std::vector<SaleAction> functions = screen.functions();
    auto *box = new SaleSurface(LPalette::surface, SaleSurface::Rule::bottom);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);
    for (const QString &id : order) {
        const auto found = std::find_if(functions.begin(), functions.end(),
                                        [&](const SaleAction &action) { return action.id == id; });
        if (found == functions.end())
            continue;
        // The list of functions is a local that goes away on return, so the handler needs its own
        // copy of the action.
        const SaleAction action = *found;
        // A lit cell tells that the cart already holds something of that kind. For the discount
        // the totals are compared, so whatever moves the total away from the subtotal lights it,
        // not just a discount entered from this cell.
        const bool lit =
            (id == QStringLiteral("customer") && cart.customerId())
            || (id == QStringLiteral("discount") && screen.pricing().total() != screen.pricing().subtotal())
            || (id == QStringLiteral("note") && cart.note() && !cart.note()->isEmpty());
        // The sales history stays usable while the screen is blocked. The other cells keep their
        // place but get an empty handler.
        const bool enabled = !logic.blocked() || id == QStringLiteral("sales_history");
        std::function<void()> tap;
        if (enabled)
            tap = [&screen, action] { screen.runDetachedAction(action); };
        // With key caps the cells drop their icons, so four of them still fit the desk's cart.
        auto *cell = new SBtn(
            {.key = QStringLiteral("funcion-") + id,
             .label = id == QStringLiteral("sales_history") ? QStringLiteral("Devolución") : action.label,
             .icon = dense.keys()            ? QString()
                     : action.icon.isEmpty() ? LIcons::note()
                                             : action.icon,
             .onPressed = tap,
             .tone = lit ? SBtnTone::neutral : SBtnTone::quiet,
             .keyHint = dense.keys() ? action.keyLabel : std::nullopt,
             .height = dense.control(),
             .expand = true,
             .fontSize = 12,
             .padding = QMarginsF(4, 0, 4, 0)});
        // Cells share the row equally and shrink (their labels cut short) on narrow windows.
        cell->setMinimumWidth(0);
        // Ignored makes the layout disregard the width the label asks for. With the usual policy
        // longer labels would claim more room and the equal stretch factors would no longer give
        // equal cells.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(cell, 1);
    }
    // Nothing owns the box yet, so it is deleted here directly, and its layout goes with it.
    if (row->count() == 0) {
        delete box;
        return nullptr;
    }
    return box;
}

// Null when the cart has no customer. Having an id is enough for the row to appear, even if the
// customer's details cannot be found.
QWidget *customerRow(SaleScreen &screen)
{
    const std::optional<QString> &id = screen.logic().cart().customerId();
    if (!id)
        return nullptr;
    // The lookup may be absent or may find nothing. Both leave customer empty, and the row then
    // shows the generic word "Cliente" and no balance.
    const std::optional<CustomerBrief> customer =
        screen.inputs().customerLookup ? screen.inputs().customerLookup(*id) : std::nullopt;
    auto *box = new SaleSurface(LPalette::accentFill);
    box->setObjectName(QStringLiteral("carrito-cliente"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 8, 14, 8);
    row->addWidget(saleText(customer ? customer->name : QStringLiteral("Cliente"), 13, 700, LPalette::ink),
                   1);
    // A balance of zero or below is not mentioned.
    if (customer && customer->balance > 0)
        row->addWidget(saleText(QStringLiteral("Saldo ")
                                    + formatMoneyCode(customer->balance, *screen.inputs().currencies),
                                11.5, 500, LPalette::muted));
    const std::vector<SaleAction> functions = screen.functions();
    const auto picker = std::find_if(functions.begin(), functions.end(),
                                     [](const SaleAction &a) { return a.id == QStringLiteral("customer"); });
    // Tapping the row does the same as the customer cell of the function row. If that function is
    // not offered or the screen is blocked, the row is plain text without an action.
    if (picker != functions.end() && !screen.logic().blocked()) {
        const SaleAction action = *picker;
        box->setAction([&screen, action] { screen.runDetachedAction(action); });
    }
    return box;
}

// Suggests one product that goes with the cart, and a tap adds it as if picked from the grid. Null
// when the cart is empty, the screen is blocked, there is no pairing callback or it finds no
// match.
QWidget *pairHint(SaleScreen &screen)
{
    const Cart &cart = screen.logic().cart();
    if (cart.isEmpty() || screen.logic().blocked() || !screen.inputs().pairFor)
        return nullptr;
    QStringList ids;
    // One id per line in cart order, so a product standing on two lines appears twice in the list.
    for (const SaleLine &line : cart.lines())
        ids << line.product().id;
    const std::optional<Product> product = screen.inputs().pairFor(ids);
    if (!product)
        return nullptr;
    auto *box = new SaleSurface(LPalette::accentFill);
    box->setObjectName(QStringLiteral("sugerencia-par"));
    // Copied out of the optional, which is gone by the time the tap handler runs.
    const Product suggested = *product;
    box->setAction(
        [&screen, suggested] { runDetached(screen.addFromGrid(suggested), QStringLiteral("sugerencia")); });
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 8, 14, 8);
    row->addWidget(saleText(QStringLiteral("Suele llevarse con"), 12.5, 500, LPalette::secondaryText));
    row->addWidget(saleText(suggested.description, 12.5, 800, LPalette::ink), 1);
    return box;
}

// A note that exists but is empty is treated like no note, so no blank strip appears above the
// footer.
QWidget *noteLine(const Cart &cart)
{
    if (!cart.note() || cart.note()->isEmpty())
        return nullptr;
    auto *box = new SaleSurface(LPalette::surface, SaleSurface::Rule::top);
    box->setObjectName(QStringLiteral("carrito-nota"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 6, 14, 6);
    row->addWidget(saleText(QStringLiteral("Nota: ") + *cart.note(), 12.5, 500, LPalette::secondaryText));
    return box;
}

// The label takes the free width, which pushes the figure to the right edge and lines the amounts
// up below one another.
void addFigure(QVBoxLayout *column, const QString &label, const QString &amount, QRgb colour,
               const QString &key = {})
{
    auto *row = new QHBoxLayout;
    row->addWidget(saleText(label, 13, 500, colour), 1);
    auto *figure = saleText(amount, 13, 600, colour);
    figure->setObjectName(key);
    row->addWidget(figure);
    column->addLayout(row);
}

// The lower half of the footer: the cash handed over, the charge button and the other ways to pay.
QWidget *cashBlock(SaleScreen &screen, const SDense &dense)
{
    const SaleScreenLogic &logic = screen.logic();
    const SaleScreenInputs &inputs = screen.inputs();
    const qint64 total = screen.pricing().total();
    // Choosing an amount is a direct call, while the three charging actions start asynchronous
    // work and run detached under one name. "Other amount" is a charge with the method "cash", so
    // it goes the same way as picking a method.
    QuickCashActions actions{
        .choose = [&screen](qint64 amount) { screen.chooseTender(amount); },
        .otherAmount =
            [&screen] { runDetached(screen.chargeWith(QStringLiteral("cash")), QStringLiteral("cobrar")); },
        .charge = [&screen] { runDetached(screen.chargeButton(), QStringLiteral("cobrar")); },
        .chargeWith = [&screen](const QString &method) {
            runDetached(screen.chargeWith(method), QStringLiteral("cobrar"));
        }};
    auto *block = new QuickCashPanel(*inputs.currencies, std::move(actions));
    // The panel gets a complete view at once. It is disabled for an empty cart as well as for a
    // blocked screen, since neither can be charged. The suggested amounts are worked out from the
    // same total that is shown.
    block->showView(QuickCashView{.total = total,
                                  .enabled = !logic.cart().isEmpty() && !logic.blocked(),
                                  .tender = logic.quickTender(),
                                  .amounts = QuickCashLogic::amountsFor(total, inputs.likelyTenders),
                                  .methods = QuickCashLogic::methods(inputs.acceptedMethods, inputs.creditModule),
                                  .desk = dense.desk()});
    return block;
}

// Reads from top to bottom like a sum: subtotal, discounts and rounding, tax, total, then payment.
QWidget *footer(SaleScreen &screen, const SDense &dense)
{
    SaleScreenLogic &logic = screen.logic();
    const Cart &cart = logic.cart();
    const CurrencyCatalog &currencies = *screen.inputs().currencies;
    const CartPricing &pricing = screen.pricing();
    auto *box = new SaleSurface(LPalette::page, SaleSurface::Rule::top);
    box->setObjectName(QStringLiteral("carrito-total"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(4);
    addFigure(column, QStringLiteral("Subtotal · ") + piecesText(logic.pieces()),
              formatMoney(pricing.subtotal(), currencies), LPalette::secondaryText);
    // The rows come with their sign already set, so the amounts are formatted as they are, without
    // adding a minus.
    for (const DiscountSummaryRow &row : discountSummaryRows(pricing)) {
        addFigure(column, row.label, formatMoney(row.amount, currencies), LPalette::accent);
    }
    // For information alone: the tax is labelled as included and is not added to the total below.
    // A missing callback or a zero tax leaves the row out.
    const qint64 tax = screen.inputs().taxTotal ? screen.inputs().taxTotal(cart) : 0;
    if (tax > 0)
        addFigure(column, QStringLiteral("IVA incluido"), formatMoney(tax, currencies), LPalette::muted);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(saleText(QStringLiteral("Total"), 16, 800, LPalette::ink), 1);
    auto *total =
        saleText(formatMoney(pricing.total(), currencies), dense.desk() ? 28 : 24, 800, LPalette::ink);
    total->setObjectName(QStringLiteral("carrito-total-monto"));
    totalRow->addWidget(total);
    column->addLayout(totalRow);
    column->addWidget(cashBlock(screen, dense));
    return box;
}

} // namespace

// The tall flag decides what scrolls. When set, the ticket lines scroll between a fixed header and
// footer. When not, the lines get a fixed height and the whole panel scrolls around them.
QWidget *buildCartPanel(SaleScreen &screen, const SDense &dense, bool tall)
{
    auto *panel =
        new SaleSurface(LPalette::surface, dense.phone() ? SaleSurface::Rule::none : SaleSurface::Rule::left);
    panel->setObjectName(QStringLiteral("carrito"));
    // Made without a parent because its owner depends on the height: the panel's outer layout when
    // tall, the scrolled content widget otherwise.
    auto *column = new QVBoxLayout;
    // The one pixel on the left keeps the children from covering the rule the panel draws there.
    // On a phone there is no such rule, so no gap is needed.
    column->setContentsMargins(dense.phone() ? 0 : 1, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header(screen, dense));
    // The braces are evaluated from left to right, and parts with nothing to show come back as
    // null and are skipped.
    for (QWidget *part : {functionRow(screen, dense), customerRow(screen)}) {
        if (part)
            column->addWidget(part);
    }
    QWidget *lines = buildTicketLines(screen, dense);
    // Inside a scrolling column the list has no spare height to stretch into, so it gets a fixed
    // 180 px and scrolls its own rows within that.
    if (!tall)
        lines->setFixedHeight(180);
    // The stretch factor gives the list the height the other parts leave over, which keeps the
    // footer at the bottom of a tall panel.
    column->addWidget(lines, tall ? 1 : 0);
    for (QWidget *part : {pairHint(screen), noteLine(screen.logic().cart()), footer(screen, dense)}) {
        if (part)
            column->addWidget(part);
    }
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    if (tall) {
        outer->addLayout(column);
        return panel;
    }
    // Short windows: the whole panel scrolls as one column.
    auto *content = new QWidget;
    content->setLayout(column);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("carrito-desplazable"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return panel;
}
