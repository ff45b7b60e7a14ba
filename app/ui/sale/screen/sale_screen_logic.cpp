/*
 * Holds the sale screen's state and rules apart from its widgets: which cart line is selected, the
 * notice, the tender, payment mode and what a blocked screen may run. It works on a cart it refers
 * to but does not own, and changes it directly. The selection is a plain index, so it can go stale
 * when the cart changes; the methods here check it before use, and settle() clears a stale one
 * once the cart has been priced again. The free functions at the end make texts and order actions
 * without touching that state.
 */
#include "ui/sale/screen/sale_screen_logic.h"

#include "domain/sale/cart.h"
#include "domain/sale/cart_count.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

SaleScreenLogic::SaleScreenLogic(Cart &cart, bool blocked)
    : _cart(cart)
    , _blocked(blocked)
{
}

// Answers none for an index the cart no longer has, such as 2 after the cart shrank to two lines.
std::optional<int> SaleScreenLogic::validSelectedLine() const
{
    if (_selectedLine && *_selectedLine >= 0
        && static_cast<std::size_t>(*_selectedLine) < _cart.lines().size()) {
        return _selectedLine;
    }
    return std::nullopt;
}

// Choosing the selected line again clears it. The index is stored unchecked; validSelectedLine()
// judges it when it is used.
void SaleScreenLogic::toggleLine(int index)
{
    if (_selectedLine == index) {
        _selectedLine.reset();
    } else {
        _selectedLine = index;
    }
}

void SaleScreenLogic::selectNextRow(int rowStep)
{
    const int count = static_cast<int>(_cart.lines().size());
    if (count == 0) {
        return;
    }
    const std::optional<int> selected = validSelectedLine();
    if (!selected) {
        _selectedLine = count - 1;
        return;
    }
    _selectedLine = std::clamp(*selected - rowStep, 0, count - 1);
}

// To be called with the new total after the cart changed. An empty cart cannot stay in payment
// mode, and a selection past the end is dropped.
void SaleScreenLogic::settle(qint64 total)
{
    _tender.followTotal(total);
    if (_cart.isEmpty()) {
        _paymentMode = false;
    }
    if (!validSelectedLine()) {
        _selectedLine.reset();
    }
}

// Only the first step that applies is named, so a typed tender goes before the phone cart closes,
// and the cart is cleared only when neither is left.
EscapeStep SaleScreenLogic::escapeStep() const
{
    if (_tender.tender()) {
        return EscapeStep::dropTender;
    }
    if (_phoneCartOpen) {
        return EscapeStep::closePhoneCart;
    }
    return EscapeStep::clearCart;
}

// While selling is blocked only the listed ids are refused; an action with any other id still
// runs.
bool SaleScreenLogic::canRun(const SaleAction &action) const
{
    static const QStringList needShift{QStringLiteral("discount"), QStringLiteral("customer"),
                                       QStringLiteral("note"),     QStringLiteral("hold"),
                                       QStringLiteral("resume"),   QStringLiteral("common_product"),
                                       QStringLiteral("invoice")};
    return !_blocked || !needShift.contains(action.id);
}

// A line counts as the same only if its price is what the product now costs at that line's
// quantity, so one with a different manual price does not match. A negative quantity takes from a
// matching line: 2 in the cart and -2 given removes it. With no match, zero or less is refused
// with a notice and the cart stays as it was.
bool SaleScreenLogic::putInCart(const Product &product, double quantity)
{
    const std::vector<SaleLine> &lines = _cart.lines();
    const auto merging = std::find_if(lines.begin(), lines.end(), [&](const SaleLine &line) {
        return line.product().id == product.id && line.unitPrice == product.unitPriceFor(line.quantity);
    });
    if (merging == lines.end() && quantity <= 0) {
        _notice = {
            QStringLiteral("La cantidad debe ser mayor que cero para agregar %1.").arg(product.description),
            NoticeTone::bad};
        return false;
    }
    if (merging != lines.end() && merging->quantity + quantity <= 0) {
        _cart.remove(static_cast<int>(merging - lines.begin()));
    } else {
        _cart.add(product, quantity);
    }
    // A removal shifts the lines after it, so an old index could point at another product.
    _selectedLine.reset();
    _notice.text.reset();
    return true;
}

bool SaleScreenLogic::removeSelected()
{
    const std::optional<int> line = validSelectedLine();
    if (!line) {
        return false;
    }
    _cart.remove(*line);
    _selectedLine.reset();
    return true;
}

// A step that reaches zero removes the line: 1 with a step of -1. Otherwise the unit price is
// taken again for the new quantity, since it may depend on it, unless `keepPrice` holds it.
void SaleScreenLogic::stepLine(int index, int step, bool keepPrice)
{
    if (index < 0 || static_cast<std::size_t>(index) >= _cart.lines().size()) {
        return;
    }
    SaleLine &line = _cart.lineAt(index);
    const double quantity = line.quantity + step;
    if (quantity <= 0) {
        _cart.remove(index);
        _selectedLine.reset();
        return;
    }
    line.quantity = quantity;
    if (!keepPrice) {
        line.unitPrice = line.product().unitPriceFor(quantity);
    }
}

// Looks the products up first and hands the cart the results by id afterwards. A product whose
// lookup fails or names another id is left out of the table, so the cart is answered with none for
// it. An empty `leaveAlone` exempts no line.
int SaleScreenLogic::refreshPrices(const CodeLookup &lookup, const Cart::LineFilter &leaveAlone)
{
    QHash<QString, Product> fresh;
    for (const SaleLine &line : _cart.lines()) {
        const Product &product = line.product();
        if (fresh.contains(product.id)) {
            continue;
        }
        // The lookup falls back to a description match, which may name another product.
        std::optional<Product> found = lookup(product.code);
        if (found && found->id == product.id) {
            fresh.insert(product.id, *found);
        }
    }
    return _cart.refreshProducts(
        [&](const QString &id) -> std::optional<Product> {
            const auto it = fresh.constFind(id);
            return it == fresh.constEnd() ? std::nullopt : std::optional<Product>(*it);
        },
        [&](int index, const SaleLine &line) { return leaveAlone && leaveAlone(index, line); });
}

int SaleScreenLogic::pieces() const
{
    return piecesIn(_cart);
}

QString SaleScreenLogic::countText() const
{
    return cartCountText(_cart);
}

// Products and reports are always named; with only inventory and suppliers on, the list reads
// "productos, inventario, compras".
QString noShiftLine(const ManagedModules &modules)
{
    QStringList names{QStringLiteral("productos")};
    if (modules.inventory) {
        names << QStringLiteral("inventario");
    }
    if (modules.customers) {
        names << QStringLiteral("clientes");
    }
    if (modules.suppliers) {
        names << QStringLiteral("compras");
    }
    return QStringLiteral("Puedes gestionar %1 y reportes. Para vender, abre el turno.")
        .arg(names.join(QStringLiteral(", ")));
}

// A whole number of a product not sold in bulk shows without decimals, as "2"; 1.5 gives "1.500",
// and a bulk product shows "2.000" even for a whole 2.
QString quantityText(const SaleLine &line)
{
    const double quantity = line.quantity;
    if (!line.product().isBulk() && quantity == std::trunc(quantity)) {
        return QString::number(static_cast<qint64>(quantity));
    }
    return QString::number(quantity, 'f', 3);
}

// Adds the note action only if none was given, so a given one wins. The stable sort keeps actions
// of equal key order as they came, with the added note after them.
std::vector<SaleAction> functionActions(const std::vector<SaleAction> &given, const SaleAction &noteAction)
{
    std::vector<SaleAction> actions = given;
    const bool hasNote = std::any_of(given.begin(), given.end(), [](const SaleAction &action) {
        return action.id == QStringLiteral("note");
    });
    if (!hasNote) {
        actions.push_back(noteAction);
    }
    std::stable_sort(actions.begin(), actions.end(),
                     [](const SaleAction &a, const SaleAction &b) { return keyOrder(a) < keyOrder(b); });
    return actions;
}
