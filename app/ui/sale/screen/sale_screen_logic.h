#pragma once

#include "domain/catalog/product.h"
#include "domain/sale/cart.h"
#include "ui/sale/rail/quick_cash_logic.h"
#include "ui/sale/screen/sale_action.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Cart;
class SaleLine;

enum class NoticeTone { good, bad, info };

// The one line that tells the cashier why something did not happen; it stays until the next
// product goes into the cart or a sale completes.
struct SaleNotice
{
    std::optional<QString> text{};
    NoticeTone tone = NoticeTone::good;
};

// What Esc does while selling, first match wins.
enum class EscapeStep { dropTender, closePhoneCart, clearCart };

// The sale screen's decisions and kept state, free of pixels: what goes into the cart, what is
// selected, which actions may run, and the figures the cart panel shows.
class SaleScreenLogic final
{
public:
    using CodeLookup = std::function<std::optional<Product>(const QString &code)>;

    SaleScreenLogic(Cart &cart, bool blocked);

    Cart &cart() const { return _cart; }
    // Shifts are in use and none is open: nothing can be captured, sold or charged.
    bool blocked() const { return _blocked; }
    void setBlocked(bool blocked) { _blocked = blocked; }

    const SaleNotice &notice() const { return _notice; }
    void setNotice(const QString &text, NoticeTone tone) { _notice = {text, tone}; }
    // The tone stays: only the text goes.
    void clearNotice() { _notice.text.reset(); }

    std::optional<int> selectedLine() const { return _selectedLine; }
    // The selected line when it still points at a line of the cart.
    std::optional<int> validSelectedLine() const;
    void toggleLine(int index);
    // Moves the selection one row on the ticket, which lists the newest line first; with nothing
    // selected either way selects the newest line. The selection stops at the first and last rows.
    void selectNextRow(int rowStep);
    void clearSelection() { _selectedLine.reset(); }

    bool paymentMode() const { return _paymentMode; }
    void setPaymentMode(bool on) { _paymentMode = on; }
    bool phoneCartOpen() const { return _phoneCartOpen; }
    void setPhoneCartOpen(bool open) { _phoneCartOpen = open; }
    std::optional<qint64> quickTender() const { return _tender.tender(); }
    // The tender is kept only as long as the cart total it was chosen for; the chosen amount again
    // clears it.
    void chooseQuickTender(qint64 cents) { _tender.choose(cents, _cart.total()); }
    void dropQuickTender() { _tender.clear(); }

    // Every redraw first drops what no longer fits the cart: a tender for another total, payment
    // mode with no lines, a selection past the end.
    void settle(qint64 total);
    EscapeStep escapeStep() const;

    bool canRun(const SaleAction &action) const;

    // Adds the quantity to the product's line or makes a new line, and leaves the screen ready for
    // the next code. A capture never leaves a line at zero or below: lowering a line that far takes
    // it out, and a new line of zero or less is refused with a notice. Answers whether the cart
    // took the product.
    bool putInCart(const Product &product, double quantity);
    bool removeSelected();
    // A step of the line's stepper; a line stepped to zero or below goes. The unit price follows
    // the new quantity (wholesale tiers) unless the line's price was changed by hand.
    void stepLine(int index, int step, bool keepPrice = false);
    // Re-prices the lines from the catalogue's current products, taking an answer only when it is
    // the line's own product; lines priced by hand keep their price. Answers how many changed.
    int refreshPrices(const CodeLookup &lookup, const Cart::LineFilter &leaveAlone = {});

    // Bulk lines count as one piece, others by their quantity, rounded halves away from zero.
    int pieces() const;
    // What the cart holds as the header, the footer and the phone bar say it: "3 piezas", "0.500 kg".
    QString countText() const;

private:
    Cart &_cart;
    bool _blocked;
    SaleNotice _notice;
    std::optional<int> _selectedLine;
    bool _paymentMode = false;
    bool _phoneCartOpen = false;
    QuickCashLogic _tender;
};

// The modules that are on besides products and reports, the ones a person may manage while no
// shift is open.
struct ManagedModules
{
    bool inventory = true;
    bool customers = true;
    bool suppliers = true;

    bool operator==(const ManagedModules &) const = default;
};

// The no-shift banner's line, naming only the modules that are on: "Puedes gestionar productos,
// clientes y reportes. Para vender, abre el turno."
QString noShiftLine(const ManagedModules &modules);
// A line's quantity as the cart shows it: three decimals for bulk products and fractions, none
// for whole units.
QString quantityText(const SaleLine &line);
// The function actions as the row and the keys use them: the screen's own note action added when
// the shell gave none, sorted by their function key, equal keys in their given order.
std::vector<SaleAction> functionActions(const std::vector<SaleAction> &given, const SaleAction &noteAction);
