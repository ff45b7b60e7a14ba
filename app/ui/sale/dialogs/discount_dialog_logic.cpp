/*
 * Keeps the kind, text, error and busy flag of a discount being edited, and reads from and writes
 * to the cart at one place: a line or the ticket. An existing discount fills the starting values.
 * Typing alone leaves the cart untouched until apply() or remove().
 */
#include "ui/sale/dialogs/discount_dialog_logic.h"

#include "domain/sale/cart.h"

DiscountDialogLogic::DiscountDialogLogic(Cart &cart, std::optional<int> lineIndex)
    : _cart(cart)
    , _lineIndex(lineIndex)
{
    if (const std::optional<Discount> &discount = current()) {
        _kind = discount->kind();
        _text = valueText(discount->value());
    }
}

const std::optional<Discount> &DiscountDialogLogic::current() const
{
    if (_lineIndex) {
        return _cart.lines().at(static_cast<size_t>(*_lineIndex)).discount;
    }
    return _cart.ticketDiscount();
}

QString DiscountDialogLogic::subtitle() const
{
    if (_lineIndex) {
        return _cart.lines().at(static_cast<size_t>(*_lineIndex)).product().description;
    }
    const auto count = _cart.lines().size();
    return count == 1 ? QStringLiteral("1 partida") : QStringLiteral("%1 partidas").arg(count);
}

qint64 DiscountDialogLogic::base() const
{
    const CartPricing pricing = _cart.pricing();
    if (_lineIndex) {
        const auto &line = pricing.lines().at(static_cast<size_t>(*_lineIndex));
        // Leaving out the line's own manual discount keeps a replacement from stacking on it:
        // gross 1000, promotion 100 and manual 50 give a base of 900.
        return line.gross - line.promotionDiscount();
    }
    return pricing.subtotal() - pricing.promotionsTotal() - pricing.lineDiscountsTotal();
}

qint64 DiscountDialogLogic::discountAmount() const
{
    const std::optional<Discount> discount = captured();
    // Unreadable text counts as zero, so the preview can be drawn while typing.
    return discount ? discount->amountOn(base()) : 0;
}

void DiscountDialogLogic::setText(const QString &text)
{
    _text = text;
    // The message was about the previous text.
    _error.reset();
}

void DiscountDialogLogic::setKind(DiscountKind kind)
{
    _kind = kind;
    _error.reset();
}

std::optional<Discount> DiscountDialogLogic::validated()
{
    std::optional<Discount> discount = captured();
    if (!discount) {
        _error = _kind == DiscountKind::percent ? QStringLiteral("Escribe un porcentaje entre 0.01 y 100")
                                                : QStringLiteral("Escribe cuántos pesos se descuentan");
    }
    return discount;
}

void DiscountDialogLogic::refuseAuthorization()
{
    _busy = false;
    _error = QStringLiteral("Sin autorización no se aplica el descuento");
}

void DiscountDialogLogic::apply(const Discount &discount)
{
    if (_lineIndex) {
        _cart.setLineDiscount(*_lineIndex, discount);
    } else {
        _cart.setTicketDiscount(discount);
    }
    // Stays set, so a further press before the dialog closes changes nothing.
    _busy = true;
}

void DiscountDialogLogic::remove()
{
    if (_lineIndex) {
        _cart.setLineDiscount(*_lineIndex, std::nullopt);
    } else {
        _cart.setTicketDiscount(std::nullopt);
    }
    _busy = true;
}

QString DiscountDialogLogic::valueText(qint64 hundredths)
{
    const qint64 whole = hundredths / 100;
    const qint64 rest = hundredths % 100;
    if (rest == 0) {
        return QString::number(whole);
    }
    // Padding to two digits keeps 1205 as "12.05"; without it, the text would read "12.5".
    return QStringLiteral("%1.%2").arg(whole).arg(rest, 2, 10, QLatin1Char('0'));
}
