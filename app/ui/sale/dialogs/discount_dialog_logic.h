#pragma once

#include "domain/sale/discount.h"

#include <QString>

#include <optional>

class Cart;

// The decisions of the discount dialog of one cart line or of the whole ticket: what the discount
// is taken from, what the typed text means under the chosen kind, and whether it may be applied.
class DiscountDialogLogic final
{
public:
    // No line index: the ticket discount.
    DiscountDialogLogic(Cart &cart, std::optional<int> lineIndex);

    bool isForLine() const { return _lineIndex.has_value(); }
    // The product's description for a line; the count of lines for the ticket.
    QString subtitle() const;
    const std::optional<Discount> &current() const;
    // A line: its gross less its promotion (not its own manual discount). The ticket: the subtotal
    // less promotions and line discounts (not the ticket discount).
    qint64 base() const;
    std::optional<Discount> captured() const { return Discount::parse(_text, _kind); }
    qint64 discountAmount() const;

    DiscountKind kind() const { return _kind; }
    const QString &text() const { return _text; }
    const std::optional<QString> &error() const { return _error; }
    bool isBusy() const { return _busy; }

    void setText(const QString &text);
    void setKind(DiscountKind kind);
    // The message of a text that reads as no discount under the chosen kind, or none.
    std::optional<Discount> validated();
    // The apply is under way (or done): a further apply does nothing.
    void setBusy(bool busy) { _busy = busy; }
    void refuseAuthorization();
    // Applies the captured discount to its place in the cart.
    void apply(const Discount &discount);
    void remove();

    // A stored value in hundredths as the field shows it: 1200 → "12", 1250 → "12.50", 5 → "0.05".
    static QString valueText(qint64 hundredths);

private:
    Cart &_cart;
    std::optional<int> _lineIndex;
    DiscountKind _kind = DiscountKind::percent;
    QString _text;
    std::optional<QString> _error;
    bool _busy = false;
};
