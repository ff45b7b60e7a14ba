#pragma once

#include "ui/sale/dialogs/discount_dialog_logic.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class Cart;
class Cashier;
class CashierRepository;
class CurrencyCatalog;
class LChoiceChips;
class LRoute;
class LTextController;
class LTextLabel;
class QVBoxLayout;
class QWidget;

// Completes with true when the discount may be applied.
using DiscountAuthorize = std::function<QCoro::Task<bool>()>;

// Asks for the right to apply discounts: nobody when the cashier holds it, else whoever
// authorises with their number and PIN.
DiscountAuthorize discountAuthorizer(QWidget *context, const Cashier &cashier, CashierRepository &cashiers);

// Sets, replaces or removes the manual discount of one cart line (an index) or of the ticket (none),
// showing what it takes off first. True when the cart's discounts changed.
QCoro::Task<bool> showDiscountDialog(QWidget *context, DiscountAuthorize authorize, Cart &cart,
                                     std::optional<int> lineIndex, const CurrencyCatalog &currencies);

// The sale screen's discount action: nothing on an empty cart; the selected line's discount when a
// line is selected, else the ticket's.
QCoro::Task<bool> discountCart(QWidget *context, DiscountAuthorize authorize, Cart &cart,
                               std::optional<int> selectedLine, const CurrencyCatalog &currencies);

class DiscountDialog final : public QObject
{
    Q_OBJECT

public:
    DiscountDialog(Cart &cart, std::optional<int> lineIndex, DiscountAuthorize authorize,
                   const CurrencyCatalog &currencies, LRoute &route);

    QWidget *build();
    const DiscountDialogLogic &logic() const { return _logic; }

private:
    QWidget *buildField();
    void refresh();
    void chooseKind(DiscountKind kind);
    void applyTyped();
    QCoro::Task<> authorizeAndApply(Discount discount);
    void remove();

    DiscountDialogLogic _logic;
    DiscountAuthorize _authorize;
    const CurrencyCatalog &_currencies;
    QPointer<LRoute> _route;
    LTextController *_value;
    QVBoxLayout *_fieldHolder = nullptr;
    QWidget *_field = nullptr;
    LChoiceChips *_kinds = nullptr;
    LChoiceChips *_presets = nullptr;
    LTextLabel *_error = nullptr;
    LTextLabel *_base = nullptr;
    LTextLabel *_discount = nullptr;
    LTextLabel *_remaining = nullptr;
};
