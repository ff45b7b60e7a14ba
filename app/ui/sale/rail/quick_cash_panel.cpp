/*
 * Draws the cash block from a view value and reports taps through the actions it was given.
 * showView compares the new view with the last one and takes the cheapest of three paths: reselect
 * the chips, put new amounts on the existing widgets, or rebuild the whole body. The two lighter
 * paths reuse the widgets that rebuild left in _chips and _charge, so they depend on its order of
 * chips. A tap changes nothing here by itself; the selection moves when the owner passes a new
 * view.
 */
#include "ui/sale/rail/quick_cash_panel.h"

#include "l10n/money_format.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/sale/rail/cash_chip.h"
#include "ui/sale/screen/sale_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int amountPlaces = 2;
constexpr qreal payHeight = 64;
constexpr qreal deskPayHeight = 58;
constexpr int methodGap = 6;
constexpr qreal methodFontSize = 12;
constexpr qreal methodSideInset = 6;

} // namespace

// Keeps a reference to the currencies, so the catalog must outlive the panel. The layout has to
// exist before rebuild, which adds the body to it; this first body shows the default view,
// disabled and with a total of zero.
QuickCashPanel::QuickCashPanel(const CurrencyCatalog &currencies, QuickCashActions actions, QWidget *parent)
    : QWidget(parent)
    , _currencies(currencies)
    , _actions(std::move(actions))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void QuickCashPanel::showView(const QuickCashView &view)
{
    // A copy of the old view with the new tender put in: if it equals the new view, nothing but
    // the tender can differ. A view identical to the last one takes this path too.
    QuickCashView sameOtherwise = _view;
    sameOtherwise.tender = view.tender;
    const bool tenderOnly = _body != nullptr && sameOtherwise == view;
    // Both comparisons read the old _view, so they must come before it is overwritten.
    const bool sameShape = _body != nullptr && sameShapeAs(view);
    _view = view;
    if (tenderOnly) {
        showTender();
    } else if (sameShape) {
        showAmounts();
    } else {
        rebuild();
    }
}

bool QuickCashPanel::sameShapeAs(const QuickCashView &view) const
{
    // These values decide which widgets exist and which of them have an action: Exacto can be
    // tapped just when the total is above zero, and desk sets the charge button's height and key
    // cap. The number of amounts must match because showAmounts indexes the existing chips by it.
    return view.enabled == _view.enabled && view.amounts.size() == _view.amounts.size()
           && view.methods == _view.methods && view.desk == _view.desk
           && (view.total > 0) == (_view.total > 0);
}

std::function<void()> QuickCashPanel::chooser(qint64 amount) const
{
    // An empty function leaves the chip without an action. Enabled is read when the chip gets its
    // action, not at the tap, which is why a change of it needs a rebuild.
    if (!_view.enabled || !_actions.choose) {
        return {};
    }
    return [this, amount] { _actions.choose(amount); };
}

void QuickCashPanel::showAmounts()
{
    const qint64 total = _view.total;
    // A tap keeps the action it was made with while its amount stays: the chip tapped may be
    // the one being shown again.
    const auto tapFor = [this](qint64 was, qint64 amount) -> std::optional<std::function<void()>> {
        if (was == amount) {
            return std::nullopt;
        }
        return chooser(amount);
    };
    auto &[exact, exactAmount] = _chips.front();
    // With a total of zero there is nothing to replace: the shape is unchanged, so the chip
    // already had no action.
    exact->showAmount(QStringLiteral("billete-exacto"), QStringLiteral("Exacto"),
                      total > 0 && _view.tender == total,
                      total > 0 ? tapFor(exactAmount, total) : std::optional<std::function<void()>>());
    exactAmount = total;
    for (std::size_t at = 0; at < _view.amounts.size(); ++at) {
        const qint64 amount = _view.amounts[at];
        // The first chip is Exacto, so the amount at index 0 belongs to chip 1. The reference lets
        // the new amount be stored for the next comparison, after tapFor has read the old one.
        auto &[chip, was] = _chips[at + 1];
        chip->showAmount(QStringLiteral("billete-%1").arg(amount),
                         QuickCashLogic::chipText(amount, _currencies), _view.tender == amount,
                         tapFor(was, amount));
        was = amount;
    }
    // Its action and look follow the shape; only the label can differ.
    LPrimaryButtonSpec charge = chargeSpec();
    // The button is left alone when its text stays the same, as when the total changes with no
    // tender chosen.
    if (charge.label != _charge->text()) {
        _charge->setSpec(std::move(charge));
    }
}

void QuickCashPanel::showTender()
{
    for (const auto &[chip, amount] : _chips) {
        // The check on the total keeps Exacto unselected at zero, where a tender of zero would
        // match its amount.
        chip->setSelected(_view.total > 0 && _view.tender == amount);
    }
    _charge->setSpec(chargeSpec());
}

LPrimaryButtonSpec QuickCashPanel::chargeSpec() const
{
    LPrimaryButtonSpec charge;
    charge.key = QStringLiteral("cobrar");
    charge.label = QuickCashLogic::chargeLabel(_view.tender, _view.total, _currencies);
    charge.tone = LButtonTone::charge;
    // Key caps belong to the desk's keyboard.
    if (_view.desk) {
        charge.keyHint = QStringLiteral("F12");
    }
    charge.fullWidth = true;
    charge.height = _view.desk ? deskPayHeight : payHeight;
    if (_view.enabled && _actions.charge) {
        charge.onPressed = _actions.charge;
    }
    return charge;
}

void QuickCashPanel::rebuild()
{
    if (_body) {
        // A chip's tap may redraw the footer: the tapped chip is still in its own handler.
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    _body = new QWidget(this);
    layout()->addWidget(_body);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Plain text, like every label of the cart.
    auto *caption = saleText(QString::fromUtf8("Efectivo · ¿con cuánto paga?"), 12, 600, LPalette::muted);
    column->addWidget(caption);

    auto *chips = new QWidget(_body);
    chips->setAccessibleName(QString::fromUtf8("Con cuánto paga. Solo elige, no cobra"));
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(methodGap);
    const bool enabled = _view.enabled;
    const auto choose = [this](qint64 amount) { return chooser(amount); };
    const qint64 total = _view.total;
    // The old pointers belong to the retired body and must go before the new chips are recorded.
    // Exacto is added first, then the amounts in view order, as showAmounts expects.
    _chips.clear();
    auto *exact =
        new CashChip(QStringLiteral("billete-exacto"), QStringLiteral("Exacto"), QString(),
                     total > 0 && _view.tender == total, total > 0 ? choose(total) : nullptr, chips);
    _chips.emplace_back(exact, total);
    row->addWidget(exact);
    const QString code = primaryCurrencyCode(_currencies);
    for (const qint64 amount : _view.amounts) {
        auto *chip = new CashChip(QStringLiteral("billete-%1").arg(amount),
                                  QuickCashLogic::chipText(amount, _currencies), code, _view.tender == amount,
                                  choose(amount), chips);
        _chips.emplace_back(chip, amount);
        row->addWidget(chip);
    }
    // Dash chips without an action fill the unused places, so the row keeps four columns: one
    // amount gives Exacto, the amount, one dash and Otra. They stay out of _chips because they
    // stand for no amount.
    for (int place = static_cast<int>(_view.amounts.size()); place < amountPlaces; ++place) {
        row->addWidget(new CashChip(QStringLiteral("billete-vacio-%1").arg(place), QString::fromUtf8("—"),
                                    QString(), false, nullptr, chips));
    }
    std::function<void()> other;
    if (enabled && _actions.otherAmount) {
        other = _actions.otherAmount;
    }
    row->addWidget(
        new CashChip(QStringLiteral("billete-otra"), QStringLiteral("Otra"), QString(), false, other, chips));
    column->addWidget(chips);

    _charge = new LPrimaryButton(chargeSpec(), _body);
    column->addWidget(_charge);

    auto *methods = new QHBoxLayout();
    methods->setSpacing(methodGap);
    for (const QuickCashMethod &method : _view.methods) {
        LSecondaryButtonSpec spec;
        spec.key = QStringLiteral("cobro-") + method.key;
        spec.label = method.label;
        spec.compact = true;
        spec.fullWidth = true;
        // Four methods share a phone's width or a narrow cart: the short labels stay whole at 360 px.
        spec.fontSize = methodFontSize;
        spec.sideInset = methodSideInset;
        if (enabled && _actions.chargeWith) {
            // The method is copied into the action, since the loop's reference points into _view,
            // which the next showView overwrites.
            spec.onPressed = [this, chosen = method.method] { _actions.chargeWith(chosen); };
        }
        auto *button = new LSecondaryButton(spec, _body);
        button->setToolTip(method.tooltip);
        methods->addWidget(button, 1);
    }
    column->addLayout(methods);
}
