/*
 * Draws the form that moves money into or out of the drawer, the card it sits on and the one-line
 * view of a movement. Choosing a type, a currency or a reason changes the logic object, and the
 * column is then emptied and laid out again from it. Typing an amount is lighter and updates two
 * widgets in place. Confirming copies the typed texts into the logic, takes the request it returns
 * and awaits the submit callback, whose answer must reach the logic again because it stays busy
 * until then.
 */
#include "ui/cash/cash_movement_form.h"

#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "domain/suppliers/supplier_initials.h"
#include "ui/cash/cash_texts.h"
#include "ui/cash/cash_widgets.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/tokens/l_icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Refuses an edit as a whole: pasting "12a" over "5" leaves "5", not "12". An empty text passes,
// so the field can be cleared. How many separators there are is not checked here; "1.2,3" goes
// through and is left to the reading of the number.
QString amountFilter(const QString &before, const QString &after)
{
    for (const QChar character : after) {
        if (!character.isDigit() && character != QLatin1Char('.') && character != QLatin1Char(',')) {
            return before;
        }
    }
    return after;
}

} // namespace

// The logic is initialised before the controllers, which lets the amount field start from the text
// the logic prepared for a preset amount. Both controllers belong to the form and not to the
// column, so what was typed survives each rebuild.
CashMovementForm::CashMovementForm(const CashMovementFormInput &input, CashMovementSubmit onSubmit,
                                   std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , _logic(input)
    , _onSubmit(std::move(onSubmit))
    , _onCancel(std::move(onCancel))
    , _amount(new LTextController(_logic.amountText, this))
    , _supplier(new LTextController(QString(), this))
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("cash-movement-form"));
    _column->setContentsMargins(20, 18, 20, 18);
    _column->setSpacing(12);
    rebuild();
}

// Lays out the whole column from the logic's present state. Keystrokes must not come through here,
// since the field being typed in would be replaced under the cursor.
void CashMovementForm::rebuild()
{
    clearLayout(_column);
    const bool withdrawal = _logic.type() == CashMovementType::withdrawal;
    _column->addWidget(new LTextLabel(_logic.title(), cashText(800, LPalette::ink, 20)));
    _column->addWidget(new LTextLabel(_logic.subtitle(), cashText(500, LPalette::muted, 12.5)));
    auto *tabs = new QHBoxLayout;
    for (const CashMovementType type : {CashMovementType::withdrawal, CashMovementType::deposit}) {
        tabs->addWidget(
            new LFilterPill(LFilterPillSpec{.key = QStringLiteral("tipo-") + cashMovementTypeKey(type),
                                            .label = cashMovementTypeVerb(type),
                                            .selected = _logic.type() == type,
                                            .onTap =
                                                [this, type] {
                                                    // The logic changes first because the rebuild reads
                                                    // it. A change of type can also drop the chosen
                                                    // reason, which alters the rows further down.
                                                    _logic.selectType(type);
                                                    rebuild();
                                                },
                                            .height = 44}),
            1);
    }
    _column->addLayout(tabs);
    const QStringList currencies = _logic.input().currencies;
    // A choice is offered from two currencies up. With one or none the amount's own label takes
    // the place of the row.
    if (currencies.size() >= 2) {
        _column->addWidget(cashLabel(QStringLiteral("En qué moneda")));
        auto *row = new QHBoxLayout;
        for (const QString &code : currencies) {
            row->addWidget(new LFilterPill(LFilterPillSpec{.key = QStringLiteral("moneda-") + code,
                                                           .label = code + QStringLiteral(" · ")
                                                                    + CurrencyCatalog::resolve(code).plural,
                                                           .selected = _logic.currency() == code,
                                                           .onTap =
                                                               [this, code] {
                                                                   _logic.selectCurrency(code);
                                                                   rebuild();
                                                               }}),
                           1);
        }
        _column->addLayout(row);
    } else {
        _column->addWidget(cashLabel(_logic.amountLabel()));
    }
    const Currency currency = CurrencyCatalog::resolve(_logic.currency());
    // This line and the confirm button are made ahead of their place in the column, because the
    // amount field's handler below has to capture them.
    auto *resulting =
        cashLine(QString(), cashText(600, LPalette::secondaryText, 12.5), QStringLiteral("quedaria"));
    auto *confirmButton = new LPrimaryButton(
        LPrimaryButtonSpec{.key = QStringLiteral("confirmar-movimiento"),
                           .label = _logic.confirmLabel(),
                           .onPressed = [this] { confirm(); },
                           .tone = withdrawal ? LButtonTone::danger : LButtonTone::charge});
    // Refreshes what depends on the amount without a rebuild. The pointers are captured by value
    // and belong to this layout; the next rebuild makes a new closure for its own widgets. With
    // 50000 cents in the drawer and a withdrawal of 60000 the result is -10000, so the line turns
    // to the danger colour.
    const auto showAmount = [this, resulting, confirmButton] {
        const auto text = _logic.resultingText();
        resulting->setVisible(text.has_value());
        resulting->setText(text.value_or(QString()));
        resulting->setStyle(
            cashText(600, _logic.resulting() < 0 ? LPalette::danger : LPalette::secondaryText, 12.5));
        // The current spec is copied and only its label replaced, which keeps the key, the handler
        // and the tone.
        LPrimaryButtonSpec spec = confirmButton->spec();
        spec.label = _logic.confirmLabel();
        confirmButton->setSpec(spec);
    };
    _column->addWidget(new LMoneyField(LMoneyFieldSpec{.fieldKey = QStringLiteral("monto-movimiento"),
                                                       .controller = _amount,
                                                       .prefix = currency.symbol,
                                                       .suffix = currency.code,
                                                       .hint = QStringLiteral("0.00"),
                                                       .autofocus = true,
                                                       .onChanged =
                                                           [this, showAmount](const QString &text) {
                                                               // The text must be stored before the refresh, which
                                                               // reads the amount back from the logic.
                                                               _logic.amountText = text;
                                                               _logic.clearError();
                                                               showAmount();
                                                           },
                                                       .onSubmitted = [this](const QString &) { confirm(); },
                                                       .inputFilters = {amountFilter}}));
    _column->addWidget(resulting);
    _column->addWidget(cashLabel(QStringLiteral("Por qué")));
    auto *reasons = new QWidget;
    auto *reasonRows = new QVBoxLayout(reasons);
    reasonRows->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout *line = nullptr;
    int inLine = 0;
    for (const CashMovementReason reason : cashMovementReasonsFor(_logic.type())) {
        // Starts a new line for the first pill and after every third: five reasons give lines of
        // three and two.
        if (line == nullptr || inLine == 3) {
            line = new QHBoxLayout;
            reasonRows->addLayout(line);
            inLine = 0;
        }
        line->addWidget(
            new LFilterPill(LFilterPillSpec{.key = QStringLiteral("motivo-") + cashMovementReasonKey(reason),
                                            .label = cashMovementReasonLabel(reason),
                                            .selected = _logic.reason() == reason,
                                            .onTap = [this, reason] {
                                                _logic.selectReason(reason);
                                                rebuild();
                                            }}));
        ++inLine;
    }
    // The stretch goes to the last line, so a short one keeps its pills to the left. There is no
    // line at all when the type offers no reasons.
    if (line != nullptr) {
        line->addStretch(1);
    }
    _column->addWidget(reasons);
    // The supplier's field exists only while this reason is chosen. Its text stays in the
    // controller when another reason is picked and is there again on coming back.
    if (_logic.reason() == CashMovementReason::supplierPayment) {
        _column->addWidget(cashLabel(QStringLiteral("A qué proveedor")));
        auto *row = new QHBoxLayout;
        if (!_supplier->text().trimmed().isEmpty()) {
            row->addWidget(new LPill(supplierInitials(_supplier->text()), LTone::neutral));
        } else {
            row->addWidget(new LIconTile(LIcons::box(), LTone::neutral, 32));
        }
        row->addWidget(
            new LTextField(LTextFieldSpec{.fieldKey = QStringLiteral("proveedor"),
                                          .controller = _supplier,
                                          .hint = QStringLiteral("Nombre del proveedor"),
                                          .helpText = QStringLiteral("Queda anotado en el movimiento"),
                                          .onChanged =
                                              [this](const QString &text) {
                                                  _logic.supplierText = text;
                                                  _logic.clearError();
                                              },
                                          .onSubmitted = [this](const QString &) { confirm(); }}),
            1);
        _column->addLayout(row);
    }
    _column->addStretch(1);
    if (_logic.error()) {
        _column->addWidget(cashLine(*_logic.error(), cashText(700, LPalette::danger, 13),
                                    QStringLiteral("movimiento-error")));
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new LSecondaryButton(LSecondaryButtonSpec{.key = QStringLiteral("cancelar-movimiento"),
                                                                 .label = QStringLiteral("Cancelar"),
                                                                 .onPressed = _onCancel}),
                       1);
    buttons->addWidget(confirmButton, 2);
    _column->addLayout(buttons);
    // Run once by hand so that a preset amount shows its result and label before any typing. It
    // comes after the line has joined the column: a widget made visible without a parent would
    // open as a window of its own.
    showAmount();
}

// Reached from the button and from submitting either text field. The texts are read from the
// controllers, so the request does not depend on a change handler having run.
void CashMovementForm::confirm()
{
    _logic.amountText = _amount->text();
    _logic.supplierText = _supplier->text();
    const std::optional<CashMovementRequest> request = _logic.confirm();
    // None means a failed check, whose message the rebuild shows, or a request still on its way.
    if (!request) {
        rebuild();
        return;
    }
    // The task is not awaited. A QCoro task starts at once and runs on after its handle is
    // dropped.
    submitAsync(*request);
}

// Takes the request by value, since the caller's copy is gone once the coroutine first suspends.
QCoro::Task<> CashMovementForm::submitAsync(CashMovementRequest request)
{
    // The form can be destroyed during the wait, for instance when its dialog closes on success.
    // The pointer then reads null, and no member may be touched.
    QPointer<CashMovementForm> alive{this};
    bool recorded = false;
    try {
        recorded = co_await _onSubmit(request);
    } catch (const std::exception &) {
        // The caller reports its own failures; the form only stays as it was.
        recorded = false;
    }
    if (!alive) {
        co_return;
    }
    // Needed after a failure too: without it the logic would stay busy and refuse every later
    // confirm.
    _logic.finish(recorded);
    // The logic has emptied its own texts, but the controllers hold theirs and have to be cleared
    // before the fields are drawn again. After a failure everything typed stays for another try.
    if (recorded) {
        _amount->setText(QString());
        _supplier->setText(QString());
        rebuild();
    }
}

// Returns a widget without a parent; placing it is up to the caller.
QWidget *cashMovementSheet(CashMovementForm *form, QSize window)
{
    auto *card = new CashBox(LPalette::surface, 0, 12);
    // The whole width less a margin on a phone.
    card->setFixedWidth(std::min(480, window.width() - 16));
    // The window's height less 48, held between 320 and 720: a window 600 high allows 552, one 300
    // high still gives 320, one 1000 high stops at 720.
    card->setMaximumHeight(std::clamp(window.height() - 48, 320, 720));
    card->column()->setContentsMargins(0, 0, 0, 0);
    card->column()->addWidget(form);
    auto *centre = new QWidget;
    auto *layout = new QGridLayout(centre);
    layout->addWidget(card, 0, 0, Qt::AlignCenter);
    return centre;
}

// The sign comes from the type and the colours from the cancellation first: a cancelled movement
// keeps its sign but loses the red or green.
QWidget *cashMovementRow(const CashMovement &movement, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("fila-movimiento-") + movement.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    const bool withdrawal = movement.type == CashMovementType::withdrawal;
    const LTone tone = movement.isCancelled() ? LTone::neutral : (withdrawal ? LTone::red : LTone::green);
    line->addWidget(new LPill(withdrawal ? QStringLiteral("−") : QStringLiteral("+"), tone));
    auto *texts = new QVBoxLayout;
    const QRgb titleColour = movement.isCancelled() ? LPalette::faint : LPalette::ink;
    // The reference is the title when there is one, and the reason then moves to the subtitle in
    // lower case. Without a reference the reason is the title and the subtitle tells the
    // direction.
    texts->addWidget(new LTextLabel(movement.reference.value_or(cashMovementReasonLabel(movement.reason)),
                                    cashText(700, titleColour, 14)));
    QString subtitle = cashHour(movement.occurredAt.toDateTime().toLocalTime()) + QStringLiteral(" · ");
    if (movement.isCancelled()) {
        subtitle += QStringLiteral("Cancelado");
    } else if (!movement.reference) {
        subtitle += withdrawal ? QStringLiteral("salida") : QStringLiteral("entrada");
    } else {
        subtitle += cashMovementReasonLabel(movement.reason).toLower();
    }
    texts->addWidget(new LTextLabel(
        subtitle, cashText(500, movement.isCancelled() ? LPalette::danger : LPalette::muted, 12)));
    line->addLayout(texts, 1);
    // The sign is written from the type, so the amount itself is expected to be positive, as the
    // form's requests are.
    line->addWidget(new LTextLabel(
        (withdrawal ? QStringLiteral("−") : QStringLiteral("+"))
            + CurrencyCatalog::resolve(movement.currency).formatWithCode(movement.amount),
        cashText(800, movement.isCancelled() ? LPalette::faint : (withdrawal ? LPalette::danger : 0xFF0A7A4F),
                 14, true)));
    return row;
}
