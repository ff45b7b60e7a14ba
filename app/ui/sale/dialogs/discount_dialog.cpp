/*
 * Shows the discount dialog, previews what the typed value takes off, and writes the discount to
 * the cart once the right to do so is confirmed. The widgets hold no decisions: input goes into
 * the logic object, and refresh() then redraws from it. Applying runs as a detached task because
 * authorisation may wait for another person, and the logic's busy flag blocks a second apply or a
 * removal meanwhile. The route's result, true after a change, becomes the answer of the awaiting
 * coroutine.
 */
#include "ui/sale/dialogs/discount_dialog.h"

#include "domain/business/cashier.h"
#include "domain/sale/cart.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/access/permission_gate.h"
#include "ui/access/person_pin_fields.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const int presets[] = {5, 10, 15, 20};

QWidget *previewRow(const QString &caption, LTextLabel *figure, qreal size, int weight)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new LTextLabel(caption, {.size = size, .weight = weight, .colour = QColor::fromRgba(LPalette::ink)}),
        1);
    layout->addWidget(figure);
    return row;
}

} // namespace

namespace {

// Place and cashier are taken by value so that they live in the coroutine's frame while it waits;
// the repository is a bare pointer and must outlive the wait.
QCoro::Task<bool> allowsDiscount(QPointer<QWidget> place, Cashier cashier, CashierRepository *cashiers)
{
    QCoro::Task<std::optional<Cashier>> asking =
        ensurePermission(place, std::move(cashier), *cashiers, CashierPermission::applyDiscount);
    const std::optional<Cashier> allowed = co_await std::move(asking);
    // Who authorised is dropped here: a present cashier means yes, an empty result means no.
    co_return allowed.has_value();
}

} // namespace

DiscountAuthorize discountAuthorizer(QWidget *context, const Cashier &cashier, CashierRepository &cashiers)
{
    QPointer<QWidget> place{context};
    // The cashier is copied into the closure, so the caller's object may go away before the
    // question is asked. The repository is held by address and must outlive the returned function.
    return [place, cashier, repository = &cashiers] { return allowsDiscount(place, cashier, repository); };
}

QCoro::Task<bool> showDiscountDialog(QWidget *context, DiscountAuthorize authorize, Cart &cart,
                                     std::optional<int> lineIndex, const CurrencyCatalog &currencies)
{
    // Capturing by reference works because the parameters stay in this coroutine's frame while it
    // awaits the dialog. The authorisation function is moved out, so the builder can serve one
    // dialog only.
    LDialogBuilder builder = [&](LRoute &route) -> QWidget * {
        auto *dialog = new DiscountDialog(cart, lineIndex, std::move(authorize), currencies, route);
        return dialog->build();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant result = co_await std::move(shown);
    // A route closed without a value gives an invalid QVariant, which counts as no change, the
    // same as Cancel's false.
    co_return result.isValid() && result.toBool();
}

QCoro::Task<bool> discountCart(QWidget *context, DiscountAuthorize authorize, Cart &cart,
                               std::optional<int> selectedLine, const CurrencyCatalog &currencies)
{
    if (cart.isEmpty()) {
        co_return false;
    }
    std::optional<int> line;
    // An index outside the cart falls back to the ticket discount: with three lines, 2 selects the
    // last line, while 3 or -1 leaves the line empty. The logic object looks lines up by this
    // index, so it must be valid from here on.
    if (selectedLine && *selectedLine >= 0 && *selectedLine < static_cast<int>(cart.lines().size())) {
        line = selectedLine;
    }
    QCoro::Task<bool> shown = showDiscountDialog(context, std::move(authorize), cart, line, currencies);
    co_return co_await std::move(shown);
}

// The route is the QObject parent and so deletes this object with itself. The controller starts
// from the logic's text, which relies on _logic being declared before _value in the class.
DiscountDialog::DiscountDialog(Cart &cart, std::optional<int> lineIndex, DiscountAuthorize authorize,
                               const CurrencyCatalog &currencies, LRoute &route)
    : QObject(&route)
    , _logic(cart, lineIndex)
    , _authorize(std::move(authorize))
    , _currencies(currencies)
    , _route(&route)
    , _value(new LTextController(_logic.text(), this))
{
}

QWidget *DiscountDialog::build()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _kinds = new LChoiceChips({{QVariant(toKey(DiscountKind::percent)), QStringLiteral("Porcentaje %"),
                                QStringLiteral("discount-kind-percent")},
                               {QVariant(toKey(DiscountKind::amount)), QStringLiteral("Pesos $"),
                                QStringLiteral("discount-kind-amount")}},
                              QVariant(toKey(_logic.kind())), [this](const QVariant &value) {
                                  // The chips hand back the key of the kind as a QVariant;
                                  // whatever is not the amount key is read as percent.
                                  chooseKind(value.toString() == toKey(DiscountKind::amount)
                                                 ? DiscountKind::amount
                                                 : DiscountKind::percent);
                              });
    column->addWidget(_kinds);

    auto *fieldBox = new QWidget;
    // The field sits in a layout of its own so that chooseKind() can swap it without touching the
    // rest of the column.
    _fieldHolder = new QVBoxLayout(fieldBox);
    _fieldHolder->setContentsMargins(0, 0, 0, 0);
    _field = buildField();
    _fieldHolder->addWidget(_field);
    column->addWidget(fieldBox);

    _error =
        new LTextLabel(QString(), {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)});
    _error->setObjectName(QStringLiteral("discount-error"));
    _error->hide();
    column->addWidget(_error);

    QList<LChoice> presetChoices;
    for (const int preset : presets) {
        // The chip's value is the plain number, the same form valueText() gives: a stored 10
        // percent opens as "10" and so matches the "10" chip, while "12" matches none.
        presetChoices.append({QVariant(QString::number(preset)), QStringLiteral("%1%").arg(preset),
                              QStringLiteral("discount-preset-%1").arg(preset)});
    }
    _presets = new LChoiceChips(presetChoices, QVariant(_logic.text()), [this](const QVariant &value) {
        // The text lives in two places: the controller feeds the visible field, the logic feeds
        // the preview. Both are set before refresh() so that they agree.
        _value->setText(value.toString());
        _logic.setText(value.toString());
        refresh();
    });
    column->addWidget(_presets);

    auto *preview = new QWidget;
    auto *previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(6);
    _base = new LTextLabel(QString(), {.size = 14, .weight = 600, .colour = QColor::fromRgba(LPalette::ink)});
    _base->setObjectName(QStringLiteral("discount-preview-base"));
    _discount =
        new LTextLabel(QString(), {.size = 14, .weight = 600, .colour = QColor::fromRgba(LPalette::muted)});
    _discount->setObjectName(QStringLiteral("discount-preview-discount"));
    _remaining =
        new LTextLabel(QString(), {.size = 20, .weight = 800, .colour = QColor::fromRgba(LPalette::ink)});
    _remaining->setObjectName(QStringLiteral("discount-preview-remaining"));
    previewColumn->addWidget(previewRow(QStringLiteral("Importe"), _base, 14, 500));
    previewColumn->addWidget(previewRow(QStringLiteral("Descuento"), _discount, 14, 500));
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(LPalette::line).name()));
    previewColumn->addWidget(rule);
    previewColumn->addWidget(previewRow(QStringLiteral("Queda"), _remaining, 18, 800));
    column->addWidget(new LInfoBox(std::nullopt, preview));

    // The link depends on the discount in the cart at the moment of building, not on what is typed
    // later.
    if (const std::optional<Discount> &current = _logic.current()) {
        auto *removeLink =
            new LLinkButton({.key = QStringLiteral("discount-remove"),
                             .label = QStringLiteral("Quitar descuento de ") + current->label(),
                             .onPressed = [this] { remove(); },
                             .colour = QColor::fromRgba(LPalette::danger)});
        auto *linkRow = new QHBoxLayout;
        linkRow->addWidget(removeLink);
        linkRow->addStretch(1);
        column->addLayout(linkRow);
    }

    auto *dialog =
        new LDialog({.key = QStringLiteral("discount-dialog"),
                     .title = _logic.isForLine() ? QStringLiteral("Descuento a la partida")
                                                 : QStringLiteral("Descuento al total"),
                     .subtitle = _logic.subtitle(),
                     .icon = LIcons::percent(),
                     .tone = LTone::green,
                     .body = {body},
                     .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("discount-apply"),
                                                           .confirmLabel = QStringLiteral("Aplicar"),
                                                           .onConfirm = [this] { applyTyped(); },
                                                           .cancelKey = QStringLiteral("discount-cancel"),
                                                           .onCancel = [this] { _route->close(false); },
                                                           .cancelHint = QStringLiteral("Esc"),
                                                           .confirmHint = QStringLiteral("Enter"),
                                                           .tone = LButtonTone::charge,
                                                           .confirmKeys = {Qt::Key_Return, Qt::Key_Enter}},
                     .footerNote = QStringLiteral("Esc para cancelar · Enter para aplicar.")});
    // The labels were created empty; this first pass fills in the figures and sets whether the
    // presets show. It needs the chips and labels made above.
    refresh();
    return dialog;
}

QWidget *DiscountDialog::buildField()
{
    const bool percent = _logic.kind() == DiscountKind::percent;
    // Each field built here shares the one controller, which is how the typed text survives a
    // change of kind.
    LMoneyFieldSpec spec{.fieldKey = QStringLiteral("discount-value"),
                         .controller = _value,
                         .prefix = percent ? std::nullopt : std::optional(QStringLiteral("$")),
                         .suffix = percent ? std::optional(QStringLiteral("%")) : std::nullopt,
                         .hint = percent ? QStringLiteral("0") : QStringLiteral("0.00"),
                         .autofocus = true,
                         .onChanged =
                             [this](const QString &text) {
                                 // The logic takes the text first, which also clears an earlier
                                 // error, so the redraw shows the new amount and no stale message.
                                 _logic.setText(text);
                                 refresh();
                             },
                         .keyboardType = LKeyboardType::decimal};
    return new LMoneyField(std::move(spec));
}

void DiscountDialog::chooseKind(DiscountKind kind)
{
    // Choosing the selected kind again must not rebuild the field or clear the message.
    if (kind == _logic.kind()) {
        return;
    }
    _logic.setKind(kind);
    // The prefix and suffix belong to the field's frame: the field is made again, keeping its text.
    QWidget *old = _field;
    _field = buildField();
    // replaceWidget() returns the old layout item, which now belongs to the caller, hence the
    // delete. The old widget itself is not freed by that and goes separately with deleteLater().
    delete _fieldHolder->replaceWidget(old, _field);
    old->deleteLater();
    // Focus has to be given by hand, since the field that may have held it is on its way out. The
    // line edit is looked up as a child of the money field.
    if (auto *input = _field->findChild<QLineEdit *>()) {
        input->setFocus(Qt::OtherFocusReason);
    }
    refresh();
}

// Redraws what depends on the kind, text or error; callers change the logic first and then come
// here. It writes nothing back to the cart.
void DiscountDialog::refresh()
{
    _kinds->setSelected(QVariant(toKey(_logic.kind())));
    const bool percent = _logic.kind() == DiscountKind::percent;
    // The presets are percentages, so they are hidden while the value is an amount in pesos.
    _presets->setVisible(percent);
    _presets->setSelected(QVariant(_logic.text()));
    showDialogMessage(_error, _logic.error());
    const qint64 base = _logic.base();
    const qint64 amount = _logic.discountAmount();
    _base->setText(formatMoneyCode(base, _currencies));
    // Text that reads as no discount gives an amount of 0, shown without a minus sign and in the
    // muted colour. For a base of 500 and an amount of 50, the rows show 500, -50 and 450 in the
    // currency's format.
    _discount->setText(amount > 0 ? QStringLiteral("-") + formatMoneyCode(amount, _currencies)
                                  : formatMoneyCode(0, _currencies));
    _discount->setStyle(
        {.size = 14,
         .weight = 600,
         .colour = QColor::fromRgba(amount > 0 ? toneColors(LTone::green).ink : LPalette::muted)});
    _remaining->setText(formatMoneyCode(base - amount, _currencies));
}

void DiscountDialog::applyTyped()
{
    if (_logic.isBusy()) {
        return;
    }
    const std::optional<Discount> discount = _logic.validated();
    if (!discount) {
        // validated() has just stored the error message; the redraw makes it visible.
        refresh();
        return;
    }
    // Set before the task starts, so that a second Enter during the authorisation finds the dialog
    // busy and does not ask again.
    _logic.setBusy(true);
    runDetached(authorizeAndApply(*discount), QStringLiteral("discount-apply"));
}

// Takes the discount by value: the cashier may go on typing during the wait, yet what gets applied
// is the value validated before it.
QCoro::Task<> DiscountDialog::authorizeAndApply(Discount discount)
{
    // Taken before the wait, because the dialog may be destroyed during it and its members could
    // then no longer be read.
    QPointer<DiscountDialog> alive{this};
    bool allowed = false;
    try {
        // Without an authorisation function, or when it throws, allowed stays false and the
        // discount is refused.
        if (_authorize) {
            QCoro::Task<bool> asking = _authorize();
            allowed = co_await std::move(asking);
        }
    } catch (const std::exception &error) {
        qWarning() << "discount authorisation:" << error.what();
    }
    // The order matters: alive is tested first, since _route is a member of an object that may be
    // gone. A route closed during the wait leaves the cart unchanged.
    if (!alive || !_route || _route->isClosed()) {
        co_return;
    }
    if (!allowed) {
        // This also clears the busy flag; without that, a later Enter would be ignored.
        _logic.refuseAuthorization();
        refresh();
        // The cashier corrects the amount or asks someone else: the typing goes back to the field.
        if (auto *input = _field->findChild<QLineEdit *>()) {
            input->setFocus(Qt::OtherFocusReason);
        }
        co_return;
    }
    _logic.apply(discount);
    // The cart is changed before the route closes, so whoever awaits the true result already finds
    // the new discount in place.
    _route->close(true);
}

void DiscountDialog::remove()
{
    // Busy also covers an apply waiting for authorisation, so the discount cannot be removed
    // underneath it.
    if (_logic.isBusy()) {
        return;
    }
    _logic.remove();
    _route->close(true);
}
