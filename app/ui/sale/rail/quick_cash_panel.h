#pragma once

#include "ui/sale/rail/quick_cash_logic.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CashChip;
class CurrencyCatalog;
class LPrimaryButton;
struct LPrimaryButtonSpec;
class QHBoxLayout;
class QVBoxLayout;

// What the cash block of the cart footer shows.
struct QuickCashView
{
    qint64 total = 0;
    // The cart has lines and the screen is not in its no-shift state.
    bool enabled = false;
    std::optional<qint64> tender;
    std::vector<qint64> amounts;
    std::vector<QuickCashMethod> methods;
    // Over 1100 logical pixels wide the charge button is a little lower.
    bool desk = false;

    bool operator==(const QuickCashView &) const = default;
};

// What the cash block reports; it keeps no tender of its own.
struct QuickCashActions
{
    std::function<void(qint64 amount)> choose;
    std::function<void()> otherAmount;
    std::function<void()> charge;
    std::function<void(const QString &method)> chargeWith;
};

// The lower half of the cart footer: how much cash the customer hands over, the charge button that
// says the change, and the other ways to pay.
class QuickCashPanel final : public QWidget
{
    Q_OBJECT

public:
    QuickCashPanel(const CurrencyCatalog &currencies, QuickCashActions actions, QWidget *parent = nullptr);

    void showView(const QuickCashView &view);

private:
    void rebuild();
    // Only the chosen amount changed: the chips and the charge button stay the same widgets, so a
    // chip under the finger or holding the keyboard's focus is not taken away.
    void showTender();
    // The same chips, buttons and ways to pay with other amounts: they are shown on the widgets
    // already there, so a scan redraws the figures that changed and not the whole block.
    bool sameShapeAs(const QuickCashView &view) const;
    void showAmounts();
    std::function<void()> chooser(qint64 amount) const;
    LPrimaryButtonSpec chargeSpec() const;

    const CurrencyCatalog &_currencies;
    QuickCashActions _actions;
    QuickCashView _view;
    QWidget *_body = nullptr;
    // The amount chips with the amount each stands for (Exacto stands for the total).
    std::vector<std::pair<CashChip *, qint64>> _chips;
    LPrimaryButton *_charge = nullptr;
};
