/*
 * Keeps the cart column of the sale screen in step with the SaleActions it is given. The
 * constructor lays out placeholders in their final order, and refresh then reads the sale into
 * plain view values, compares them with those stored at the last build and calls a build method
 * only on a difference. New widgets are swapped in place in the layout, so the parts keep the
 * order the constructor set. Taps go the other way: the widgets' callbacks hold a reference to the
 * SaleActions and call into it, so it must outlive the panel. A tap does not call refresh itself;
 * the owner has to.
 */
#include "ui/sale/cart/cart_panel.h"

#include "domain/sale/cart.h"
#include "l10n/money_format.h"
#include "ticket/discount_summary.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/sale/cart/cart_lines.h"
#include "ui/sale/screen/sale_actions.h"
#include "ui/sale/screen/sale_screen_inputs.h"
#include "ui/sale/screen/sale_screen_logic.h"
#include "ui/sale/screen/sale_surface.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// "3 piezas · 1.250 kg" breaks, when it must, only between its parts, never inside one.
QString unbrokenParts(const QString &text)
{
    // Splitting on the separator with its ordinary spaces keeps those out of the replacement, so
    // they remain the only places to break. A text without a separator, such as "Sin productos",
    // is one part and can't break at all.
    QStringList parts = text.split(QStringLiteral(" · "));
    for (QString &part : parts) {
        // U+00A0 is the no-break space: it looks like a space, but word wrap does not break at it.
        part.replace(QLatin1Char(' '), QChar(0x00A0));
    }
    return parts.join(QStringLiteral(" · "));
}

SBtn *cartHeaderButton(const QString &key, const QString &icon, const QString &tooltip,
                       std::function<void()> action, std::optional<QString> label = std::nullopt)
{
    return new SBtn({.key = key,
                     .label = std::move(label),
                     .icon = icon,
                     .onPressed = std::move(action),
                     .tone = SBtnTone::quiet,
                     .tooltip = tooltip});
}

// A header tool asks the screen again when tapped, so that it acts on the state of that moment.
std::function<void()> cartToolTap(SaleActions &sale, const QString &id, bool needsLine, bool needsLines)
{
    // The id is captured by value because the callback outlives this call; only the sale is held
    // by reference. If the tool has become unavailable since the header was built, cartTool gives
    // an empty function and the tap does nothing. The flags must match those headerView passes for
    // the same id, or a button could show for a tool its tap then can't get.
    return [&sale, id, needsLine, needsLines] {
        if (std::function<void()> tool = sale.cartTool(id, needsLine, needsLines)) {
            tool();
        }
    };
}

// Finds the action in a fresh list, so a tap long after the row was built still runs the current
// action. Gives nothing when the id is no longer offered, and callers test for that.
std::optional<SaleAction> cartFunctionById(const SaleActions &sale, const QString &id)
{
    const std::vector<SaleAction> functions = sale.functions();
    const auto found = std::find_if(functions.begin(), functions.end(),
                                    [&](const SaleAction &action) { return action.id == id; });
    if (found == functions.end()) {
        return std::nullopt;
    }
    // The iterator points into the local vector, so the action is returned as a copy.
    return *found;
}

} // namespace

// Builds the fixed frame only: the parts stay placeholders until the first refresh. The answers of
// dense are copied here and not read again, so another density or window height needs a new panel.
SaleCartPanel::SaleCartPanel(SaleActions &sale, const SDense &dense, bool tall, QWidget *parent)
    : QWidget(parent)
    , _sale(sale)
    , _desk(dense.desk())
    , _phone(dense.phone())
    , _keys(dense.keys())
    , _control(dense.control())
    , _tall(tall)
{
    setObjectName(QStringLiteral("carrito"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface =
        new SaleSurface(LPalette::surface, _phone ? SaleSurface::Rule::none : SaleSurface::Rule::left);
    outer->addWidget(surface);
    auto *inner = new QVBoxLayout(surface);
    inner->setContentsMargins(0, 0, 0, 0);
    _column = new QVBoxLayout;
    // The one pixel on the left goes with the surface's left rule; on the phone there is neither
    // rule nor margin.
    _column->setContentsMargins(_phone ? 0 : 1, 0, 0, 0);
    _column->setSpacing(0);
    // The order of this list is the order on screen. Absent parts still need a real widget in the
    // layout, because keep and refreshLines put new content in by replacing the old widget; a null
    // slot would leave them no position to find.
    for (QWidget **slot :
         {&_header.widget, &_functions.widget, &_customer.widget, &_lines, &_pair.widget, &_note.widget}) {
        *slot = new QWidget;
        (*slot)->hide();
        _column->addWidget(*slot);
    }
    auto *footer = new SaleSurface(LPalette::page, SaleSurface::Rule::top);
    footer->setObjectName(QStringLiteral("carrito-total"));
    _footer = new QVBoxLayout(footer);
    _footer->setContentsMargins(14, 10, 14, 12);
    _footer->setSpacing(4);
    // The figures sit in the footer's layout and not in the main column, which is why keep has to
    // choose between the two. This placeholder needs no hiding, since figures() gives at least a
    // subtotal and a total and the first refresh replaces it.
    _figures.widget = new QWidget;
    _footer->addWidget(_figures.widget);
    // Made once and kept for the life of the panel; refresh feeds it through showView. Its
    // callbacks capture the sale and not the panel.
    _cash = new QuickCashPanel(
        sale.currencies(),
        {.choose = [&sale](qint64 amount) { sale.chooseTender(amount); },
         .otherAmount =
             [&sale] { runDetached(sale.chargeWith(QStringLiteral("cash")), QStringLiteral("cobrar")); },
         .charge = [&sale] { runDetached(sale.chargeButton(), QStringLiteral("cobrar")); },
         .chargeWith =
             [&sale](const QString &method) {
                 runDetached(sale.chargeWith(method), QStringLiteral("cobrar"));
             }});
    _footer->addWidget(_cash);
    _column->addWidget(footer);
    // In a tall window the column goes straight into the surface, and the ticket lines take the
    // spare height and scroll by themselves. The column has no parent until it is attached here or
    // to the scrolled content below.
    if (tall) {
        inner->addLayout(_column);
        return;
    }
    // Short windows: the whole panel scrolls as one column.
    auto *content = new QWidget;
    content->setLayout(_column);
    auto *scroll = new LScrollArea;
    scroll->setObjectName(QStringLiteral("carrito-desplazable"));
    // Lets the content take the viewport's width; with the horizontal bar off, anything wider
    // would be cut with no way to scroll to it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    inner->addWidget(scroll);
}

// Swaps a part's widget when its view differs from the stored one. An empty view means the part is
// absent: a first refresh without a customer compares empty with empty and leaves the
// constructor's placeholder alone, while removing a customer later puts a new hidden widget in the
// row's place. The build callback runs before keep returns and only when there is a view, so it
// may use the caller's locals.
template <typename View, typename Build>
void SaleCartPanel::keep(Part<View> &part, std::optional<View> view, Build build)
{
    if (part.view == view && part.widget) {
        return;
    }
    QWidget *fresh = view ? build(*view) : nullptr;
    if (!fresh) {
        fresh = new QWidget;
        fresh->hide();
    }
    // Widgets are unique to their part, so this comparison is true for the figures alone, the one
    // part held by the footer.
    QBoxLayout *box = part.widget == _figures.widget ? _footer : _column;
    // replaceWidget hands the old layout item to the caller, who must delete it, but leaves the
    // old widget alive; that one goes to retireWidget.
    delete box->replaceWidget(part.widget, fresh);
    retireWidget(part.widget);
    part.widget = fresh;
    part.view = std::move(view);
}

// Returns true when the new text was put on the existing label, false when the caller must
// rebuild. Going from 2 to 3 pieces changes only the text; going from none to 1 also changes the
// empty flag, so the header is rebuilt.
bool SaleCartPanel::retextHeader(const CartHeaderView &view)
{
    if (!_header.view || !_header.widget || _piecesText == nullptr) {
        return false;
    }
    // Copying the shown view and giving it the new text makes the comparison cover the remaining
    // fields, including ones added to the struct later.
    CartHeaderView shown = *_header.view;
    shown.pieces = view.pieces;
    if (shown != view) {
        return false;
    }
    _piecesText->setText(unbrokenParts(view.pieces));
    // The stored view must follow the label, or the next comparison would be made against a text
    // no longer on screen.
    _header.view = view;
    return true;
}

// Rows are matched by position, and labels and amounts may change freely. Colour and key are fixed
// when a row is built, so a difference there needs a rebuild: a discount row giving way to a tax
// row leaves the count at 3, but accent against muted gives it away. _figureTexts and the stored
// view are filled from the same rows, so their sizes agree.
bool SaleCartPanel::retextFigures(const std::vector<CartFigure> &rows)
{
    if (!_figures.view || _figureTexts.size() != rows.size()) {
        return false;
    }
    const std::vector<CartFigure> &shown = *_figures.view;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        if (rows[at].colour != shown[at].colour || rows[at].key != shown[at].key) {
            return false;
        }
    }
    // Writing starts only after the whole check has passed, so a refusal leaves no row half
    // updated.
    for (std::size_t at = 0; at < rows.size(); ++at) {
        _figureTexts[at].first->setText(rows[at].label);
        _figureTexts[at].second->setText(rows[at].amount);
    }
    _figures.view = rows;
    return true;
}

// Brings the parts up to date from top to bottom. It can be called at any time after construction,
// and costs little when nothing changed, because the views are compared before any widget is made.
void SaleCartPanel::refresh()
{
    CartHeaderView header = headerView();
    // The cheap path comes first; header is moved into keep only after retextHeader has finished
    // comparing it.
    if (!retextHeader(header)) {
        keep(_header, std::optional(std::move(header)),
             [this](const CartHeaderView &view) { return buildHeader(view); });
    }
    std::vector<CartFunctionCell> cells = functionCells();
    // With no cells the row is passed as absent, so no empty strip with a rule is left in the
    // column.
    keep(_functions, cells.empty() ? std::nullopt : std::optional(std::move(cells)),
         [this](const std::vector<CartFunctionCell> &view) { return buildFunctionRow(view); });
    keep(_customer, customerView(), [this](const CartCustomerView &view) { return buildCustomerRow(view); });
    refreshLines();
    const std::optional<Product> pair = pairProduct();
    // The string serves only to tell one suggestion from another; the newline keeps id and
    // description apart. The builder ignores it and uses the product itself, which keep's
    // condition guarantees is there.
    keep(_pair, pair ? std::optional(pair->id + QLatin1Char('\n') + pair->description) : std::nullopt,
         [this, &pair](const QString &) { return buildPairHint(*pair); });
    keep(_note, noteText(), [](const QString &note) {
        auto *box = new SaleSurface(LPalette::surface, SaleSurface::Rule::top);
        box->setObjectName(QStringLiteral("carrito-nota"));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(14, 6, 14, 6);
        row->addWidget(saleText(QStringLiteral("Nota: ") + note, 12.5, 500, LPalette::secondaryText));
        return static_cast<QWidget *>(box);
    });
    std::vector<CartFigure> rows = figures();
    if (!retextFigures(rows)) {
        keep(_figures, std::optional(std::move(rows)),
             [this](const std::vector<CartFigure> &view) { return buildFigures(view); });
    }
    // The cash block is the footer's largest part: it is made again only when what it shows changed.
    QuickCashView cash = cashView();
    // _cashView is empty before the first refresh, which never equals a view, so the cash panel
    // gets its first content then.
    if (_cashView != cash) {
        _cash->showView(cash);
        _cashView = std::move(cash);
    }
}

// Switches between the invitation and the list of rows, and otherwise lets the existing list
// update itself. The ticket lines are not kept through keep because CartLines compares its own
// rows.
void SaleCartPanel::refreshLines()
{
    const bool empty = _sale.logic().cart().isEmpty();
    const bool showsRows = _rows != nullptr;
    // The hidden test matters on the first call with an empty cart: there are no rows and none are
    // wanted, so without it the constructor's hidden placeholder would pass as up to date and the
    // invitation would never appear.
    if (!_lines->isHidden() && showsRows == !empty) {
        if (_rows) {
            _rows->refresh();
        }
        return;
    }
    QWidget *fresh = nullptr;
    // Cleared before the old widget is retired, so that the pointer never refers to a list on its
    // way out.
    _rows = nullptr;
    if (empty) {
        fresh = buildEmptyCart();
    } else {
        _rows = new CartLines(_sale, _desk);
        fresh = _rows;
    }
    // In a short window the outer scroll area moves the whole panel, so the lines get a fixed
    // height instead of a share of the spare space.
    if (!_tall) {
        fresh->setFixedHeight(180);
    }
    delete _column->replaceWidget(_lines, fresh);
    retireWidget(_lines);
    _lines = fresh;
    _column->setStretchFactor(_lines, _tall ? 1 : 0);
    if (_rows) {
        // The new list is filled only once it has its place in the layout.
        _rows->refresh();
    }
}

// Gathers what decides the look of the header. A tool's flag is true when cartTool gives a
// callable one at this moment; that function is then dropped, as the button asks for it again when
// tapped.
CartHeaderView SaleCartPanel::headerView() const
{
    const SaleScreenLogic &logic = _sale.logic();
    const bool empty = logic.cart().isEmpty();
    CartHeaderView view{.empty = empty,
                        .pieces = empty ? QStringLiteral("Sin productos") : logic.countText(),
                        .hold = bool(_sale.cartTool(QStringLiteral("hold"), false, true)),
                        .held = _sale.inputs().heldCount ? _sale.inputs().heldCount() : 0,
                        .changePrice = bool(_sale.cartTool(QStringLiteral("change_price"), true, true)),
                        .clear = !empty && !logic.blocked()};
    // Set after the rest because it depends on held: with 0 sales on hold there is no resume
    // button, even if the tool is available.
    view.resume = view.held > 0 && bool(_sale.cartTool(QStringLiteral("resume"), false, false));
    return view;
}

// Builds the header and points _piecesText at its new label, which retextHeader writes to from
// then on. Buttons are left out when their flag is false, so a change of flag has to go through a
// rebuild.
QWidget *SaleCartPanel::buildHeader(const CartHeaderView &view)
{
    SaleActions &sale = _sale;
    auto *box = new SaleSurface(LPalette::surface, SaleSurface::Rule::bottom);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 10, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(saleText(QStringLiteral("Carrito"), 15, 800, LPalette::ink));
    // Pieces and a weight ("3 piezas · 1.250 kg") may need a second line beside the header's buttons.
    _piecesText = saleText(unbrokenParts(view.pieces), 12, 500, LPalette::muted, 2);
    texts->addWidget(_piecesText);
    auto *tile = new SaleSurface(LPalette::accentFill, SaleSurface::Rule::none, 8);
    tile->setFixedSize(34, 34);
    auto *tileIcon = new QHBoxLayout(tile);
    tileIcon->setContentsMargins(0, 0, 0, 0);
    tileIcon->addWidget(new SBtn({.icon = DesignIcons::cart(), .tone = SBtnTone::quiet}));
    row->addWidget(tile);
    row->addLayout(texts, 1);
    if (view.hold) {
        row->addWidget(cartHeaderButton(QStringLiteral("carrito-pausar"), LIcons::pause(),
                                        QStringLiteral("Poner en espera (Fin)"),
                                        cartToolTap(sale, QStringLiteral("hold"), false, true)));
    }
    // The number of held sales is the button's label, so a change from 1 to 2 rebuilds the header;
    // only the pieces text can be changed in place.
    if (view.resume) {
        row->addWidget(cartHeaderButton(
            QStringLiteral("carrito-espera"), LIcons::receipt(), QStringLiteral("Ventas en espera (RePág)"),
            cartToolTap(sale, QStringLiteral("resume"), false, false), QString::number(view.held)));
    }
    if (view.changePrice) {
        row->addWidget(cartHeaderButton(QStringLiteral("carrito-cambiar-precio"), LIcons::tag(),
                                        QStringLiteral("Cambiar precio (AvPág)"),
                                        cartToolTap(sale, QStringLiteral("change_price"), true, true)));
    }
    if (view.clear) {
        row->addWidget(cartHeaderButton(
            QStringLiteral("vaciar-carrito"), LIcons::close(), QStringLiteral("Vaciar el carrito (Esc)"),
            [&sale] { runDetached(sale.clearCart(), QStringLiteral("vaciar")); }));
    }
    if (_phone) {
        row->addWidget(cartHeaderButton(QStringLiteral("cerrar-carrito"), LIcons::close(),
                                        QStringLiteral("Cerrar carrito"),
                                        [&sale] { sale.setPhoneCartOpen(false); }));
    }
    return box;
}

// Picks four functions in a fixed order, whatever order the sale lists them in, and skips those it
// doesn't offer. When the sale is blocked the cells stay in view but disabled, except for
// sales_history. A cell is lit when its function has left a mark on the cart: a customer, a note
// that isn't empty, or a total that differs from the subtotal, such as 90.00 against 100.00.
std::vector<CartFunctionCell> SaleCartPanel::functionCells() const
{
    static const QStringList order{QStringLiteral("customer"), QStringLiteral("discount"),
                                   QStringLiteral("note"), QStringLiteral("sales_history")};
    const SaleScreenLogic &logic = _sale.logic();
    const Cart &cart = logic.cart();
    const std::vector<SaleAction> functions = _sale.functions();
    std::vector<CartFunctionCell> cells;
    for (const QString &id : order) {
        const auto found = std::find_if(functions.begin(), functions.end(),
                                        [&](const SaleAction &action) { return action.id == id; });
        if (found == functions.end()) {
            continue;
        }
        // With key caps the cells drop their icons, so four of them still fit the desk's cart.
        cells.push_back(
            {.id = id,
             .label = id == QStringLiteral("sales_history") ? QStringLiteral("Devolución") : found->label,
             .icon = _keys                   ? QString()
                     : found->icon.isEmpty() ? LIcons::note()
                                             : found->icon,
             .keyHint = _keys ? found->keyLabel : std::nullopt,
             .lit = (id == QStringLiteral("customer") && cart.customerId())
                    || (id == QStringLiteral("discount")
                        && _sale.pricing().total() != _sale.pricing().subtotal())
                    || (id == QStringLiteral("note") && cart.note() && !cart.note()->isEmpty()),
             .enabled = !logic.blocked() || id == QStringLiteral("sales_history")});
    }
    return cells;
}

QWidget *SaleCartPanel::buildFunctionRow(const std::vector<CartFunctionCell> &cells)
{
    SaleActions &sale = _sale;
    auto *box = new SaleSurface(LPalette::surface, SaleSurface::Rule::bottom);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(2, 4, 2, 4);
    row->setSpacing(2);
    for (const CartFunctionCell &function : cells) {
        // Stays empty for a disabled cell, so the button is given nothing to run.
        std::function<void()> tap;
        if (function.enabled) {
            tap = [&sale, id = function.id] {
                if (std::optional<SaleAction> action = cartFunctionById(sale, id)) {
                    sale.runDetachedAction(*action);
                }
            };
        }
        auto *cell = new SBtn({.key = QStringLiteral("funcion-") + function.id,
                               .label = function.label,
                               .icon = function.icon,
                               .onPressed = tap,
                               .tone = function.lit ? SBtnTone::neutral : SBtnTone::quiet,
                               .keyHint = function.keyHint,
                               .height = _control,
                               .expand = true,
                               .fontSize = _keys ? 11.5 : 12,
                               .padding = QMarginsF(1, 0, 1, 0)});
        // Cells share the row as their words need it, so that "Devolución F11" is as whole as
        // "Nota F10"; on narrow windows they shrink together (their labels cut short).
        const int natural = std::max(1, cell->sizeHint().width());
        cell->setMinimumWidth(0);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(cell, natural);
    }
    return box;
}

// Gives nothing without a customer on the cart. When the lookup is not set or doesn't know the id,
// the row still appears under the general name "Cliente". A balance is shown only above zero.
std::optional<CartCustomerView> SaleCartPanel::customerView() const
{
    const std::optional<QString> &id = _sale.logic().cart().customerId();
    if (!id) {
        return std::nullopt;
    }
    const SaleScreenInputs &inputs = _sale.inputs();
    const std::optional<CustomerBrief> customer =
        inputs.customerLookup ? inputs.customerLookup(*id) : std::nullopt;
    CartCustomerView view{.name = customer ? customer->name : QStringLiteral("Cliente"),
                          .picks = !_sale.logic().blocked()
                                   && cartFunctionById(_sale, QStringLiteral("customer")).has_value()};
    if (customer && customer->balance > 0) {
        view.balance = QStringLiteral("Saldo ") + formatMoneyCode(customer->balance, _sale.currencies());
    }
    return view;
}

QWidget *SaleCartPanel::buildCustomerRow(const CartCustomerView &view)
{
    SaleActions &sale = _sale;
    auto *box = new SaleSurface(LPalette::accentFill);
    box->setObjectName(QStringLiteral("carrito-cliente"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 8, 14, 8);
    row->addWidget(saleText(view.name, 13, 700, LPalette::ink), 1);
    if (view.balance) {
        row->addWidget(saleText(*view.balance, 11.5, 500, LPalette::muted));
    }
    // Without this the row is plain text: it reacts to taps only if the customer can be changed
    // now.
    if (view.picks) {
        box->setAction([&sale] {
            if (std::optional<SaleAction> action = cartFunctionById(sale, QStringLiteral("customer"))) {
                sale.runDetachedAction(*action);
            }
        });
    }
    return box;
}

// Asks for a companion only when the cart has lines and isn't blocked, and pairFor is set. The ids
// go in cart order, one per line, so a product on two lines is listed twice.
std::optional<Product> SaleCartPanel::pairProduct() const
{
    const Cart &cart = _sale.logic().cart();
    if (cart.isEmpty() || _sale.logic().blocked() || !_sale.inputs().pairFor) {
        return std::nullopt;
    }
    QStringList ids;
    for (const SaleLine &line : cart.lines()) {
        ids << line.product().id;
    }
    return _sale.inputs().pairFor(ids);
}

QWidget *SaleCartPanel::buildPairHint(const Product &product)
{
    SaleActions &sale = _sale;
    auto *box = new SaleSurface(LPalette::accentFill);
    box->setObjectName(QStringLiteral("sugerencia-par"));
    // The product is captured by value, since the callback outlives the caller's optional.
    box->setAction(
        [&sale, product] { runDetached(sale.addFromGrid(product), QStringLiteral("sugerencia")); });
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 8, 14, 8);
    row->addWidget(saleText(QStringLiteral("Suele llevarse con"), 12.5, 500, LPalette::secondaryText));
    row->addWidget(saleText(product.description, 12.5, 800, LPalette::ink), 1);
    return box;
}

// An empty note counts as no note, the same rule that lights the note cell in functionCells.
std::optional<QString> SaleCartPanel::noteText() const
{
    const std::optional<QString> &note = _sale.logic().cart().note();
    if (!note || note->isEmpty()) {
        return std::nullopt;
    }
    return note;
}

// The rows come in a fixed order: subtotal, discounts, tax if above zero, total. The total must
// stay last, because buildFigures gives the last row the large type. The tax row only informs: the
// total is taken from the pricing and the tax is not added to it.
std::vector<CartFigure> SaleCartPanel::figures() const
{
    const SaleScreenLogic &logic = _sale.logic();
    const CurrencyCatalog &currencies = _sale.currencies();
    const CartPricing &pricing = _sale.pricing();
    std::vector<CartFigure> rows{{.label = QStringLiteral("Subtotal · ") + logic.countText(),
                                  .amount = formatMoney(pricing.subtotal(), currencies),
                                  .colour = LPalette::secondaryText}};
    for (const DiscountSummaryRow &row : discountSummaryRows(pricing)) {
        rows.push_back(
            {.label = row.label, .amount = formatMoney(row.amount, currencies), .colour = LPalette::accent});
    }
    const qint64 tax = _sale.inputs().taxTotal ? _sale.inputs().taxTotal(pricing) : 0;
    if (tax > 0) {
        rows.push_back({.label = QStringLiteral("IVA incluido"),
                        .amount = formatMoney(tax, currencies),
                        .colour = LPalette::muted});
    }
    rows.push_back({.label = QStringLiteral("Total"),
                    .amount = formatMoney(pricing.total(), currencies),
                    .colour = LPalette::ink,
                    .key = QStringLiteral("carrito-total-monto")});
    return rows;
}

QWidget *SaleCartPanel::buildFigures(const std::vector<CartFigure> &rows)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The old labels leave with the box being replaced, so the list must be emptied and refilled
    // here, in row order, for retextFigures to write to the right ones.
    _figureTexts.clear();
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const CartFigure &figure = rows[at];
        const bool total = at + 1 == rows.size();
        auto *row = new QHBoxLayout;
        auto *label = saleText(figure.label, total ? 16 : 13, total ? 800 : 500, figure.colour);
        row->addWidget(label, 1);
        auto *amount =
            saleText(figure.amount, total ? (_desk ? 28 : 24) : 13, total ? 800 : 600, figure.colour);
        amount->setObjectName(figure.key);
        row->addWidget(amount);
        column->addLayout(row);
        _figureTexts.emplace_back(label, amount);
    }
    return box;
}

// Collects what the cash block depends on, so that refresh can compare it as one value. The
// amounts are worked out again from the current total, and charging is off while the cart is empty
// or blocked.
QuickCashView SaleCartPanel::cashView() const
{
    const SaleScreenLogic &logic = _sale.logic();
    const SaleScreenInputs &inputs = _sale.inputs();
    const qint64 total = _sale.pricing().total();
    return {.total = total,
            .enabled = !logic.cart().isEmpty() && !logic.blocked(),
            .tender = logic.quickTender(),
            .amounts = QuickCashLogic::amountsFor(total, inputs.likelyTenders),
            .methods = QuickCashLogic::methods(inputs.acceptedMethods, inputs.creditModule),
            .desk = _desk};
}
