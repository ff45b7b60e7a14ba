/*
 * Draws the shift-opening step and carries text between its input fields and the OpenShiftLogic
 * that judges it. The text controllers belong to the screen and outlive the fields, because the
 * card holding the fields is cleared and built again after a refusal or a change of mode. The
 * logic sees typed text only after syncTexts(), so handlers call it before they read or change the
 * logic. The button, Enter in a field and Enter on the frame all reach submit(), which asks the
 * logic for an opening; handOver() then redraws the card with the messages or passes the amounts
 * to a callback.
 */
#include "ui/cash/open_shift_screen.h"

#include "ui/cash/cash_texts.h"
#include "ui/cash/cash_widgets.h"
#include "ui/cash/denomination_grid.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/tokens/l_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <array>

namespace {

// Whole units, not cents: refreshPills() multiplies by 100 where it formats them, while the logic
// and the widget keys take them as they stand.
constexpr std::array<qint64, 3> quickAmounts{500, 1000, 2000};

// Blue stands for the primary currency and green for an additional one, in the amount rows, the
// rates and the known drawer alike.
QWidget *currencyBadge(const Currency &currency, bool primary)
{
    return new LPill(currency.code, primary ? LTone::blue : LTone::green);
}

} // namespace

// The logic is built from _input and not from the parameter, which has been moved from by then.
// That works because _input is declared before _logic in the class, and members are initialised in
// declaration order.
OpenShiftScreen::OpenShiftScreen(OpenShiftScreenInput input, QWidget *parent)
    : QWidget(parent)
    , _input(std::move(input))
    , _logic(_input.primary, _input.additional, _input.knownBalance)
    , _primaryText(new LTextController(QString(), this))
{
    setObjectName(QStringLiteral("open-shift-screen"));
    // One float and one rate controller per additional currency, in the order of
    // _input.additional, so one index means the same currency in the input, the controllers and
    // the logic's texts. The screen is their parent, which is why typed text survives a rebuild of
    // the card.
    for (std::size_t index = 0; index < _input.additional.size(); ++index) {
        _floatTexts.push_back(new LTextController(QString(), this));
        _rateTexts.push_back(new LTextController(QString(), this));
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *card = new CashBox(LPalette::surface, LPalette::line, 14);
    card->column()->setContentsMargins(22, 20, 22, 20);
    card->column()->setSpacing(12);
    // Only the inner column is kept: rebuildCard() empties and refills it, while the box, the
    // footer and the side panel are made once and stay.
    _card = card->column();
    column->addWidget(card);
    auto *footer = new QHBoxLayout;
    footer->addWidget(new LTextLabel(QStringLiteral("Abre el turno para comenzar a cobrar."),
                                     cashText(500, LPalette::muted, 12.5)),
                      1);
    footer->addWidget(new LLinkButton(LLinkButtonSpec{.key = QStringLiteral("open-shift-sign-out"),
                                                      .label = QStringLiteral("No soy ") + _input.cashierName
                                                               + QStringLiteral(" · cerrar sesión"),
                                                      .onPressed = _input.onSignOut}));
    column->addLayout(footer);

    // Stays null when neither callback is given, and the frame then gets a null sideBottom. With
    // one callback the block shows its heading, the explanation and that single button.
    QWidget *withoutShift = nullptr;
    if (_input.onManageWithoutShift || _input.onPriceChecker) {
        withoutShift = new QWidget;
        auto *block = new QVBoxLayout(withoutShift);
        block->setContentsMargins(0, 0, 0, 0);
        block->addWidget(
            new LTextLabel(QStringLiteral("¿No vas a cobrar?"), cashText(700, LPalette::surface, 14)));
        auto *line = new LTextLabel(
            _input.inventoryKept
                ? QStringLiteral("Productos, inventario, reportes y ajustes no necesitan turno.")
                : QStringLiteral("Productos, reportes y ajustes no necesitan turno."),
            cashText(500, LPalette::secondaryOnDark, 12));
        line->setObjectName(QStringLiteral("open-shift-without-line"));
        block->addWidget(line);
        if (_input.onManageWithoutShift) {
            block->addWidget(
                new LBootButton(LBootButtonSpec{.key = QStringLiteral("open-shift-without"),
                                                .label = QStringLiteral("Gestionar sin abrir turno"),
                                                .onPressed = _input.onManageWithoutShift,
                                                .icon = LIcons::box()}));
        }
        if (_input.onPriceChecker) {
            block->addWidget(
                new LBootButton(LBootButtonSpec{.key = QStringLiteral("open-shift-price-checker"),
                                                .label = QStringLiteral("Verificador de precios"),
                                                .onPressed = _input.onPriceChecker,
                                                .icon = LIcons::tag()}));
        }
    }
    QList<QWidget *> side;
    side << cashLabel(QStringLiteral("Abre el turno"), nullptr, LPalette::secondaryOnDark);
    auto *name = new LTextLabel(_input.cashierName, cashText(800, LPalette::surface, 22));
    name->setMaxLines(2);
    side << name << new LTextLabel(_input.businessName, cashText(500, LPalette::secondaryOnDark, 13));
    // The date is written once from the input and does not move on if the screen stays open past
    // midnight.
    side << cashLabel(QStringLiteral("Hoy"), nullptr, LPalette::secondaryOnDark)
         << new LTextLabel(formatShiftDate(_input.now), cashText(600, LPalette::surface, 13));
    auto *frame = new LBootFrame(LBootFrameSpec{.sideItems = side,
                                                .sideBottom = withoutShift,
                                                .content = content,
                                                .phoneTitle = _input.businessName,
                                                .contentWidth = 560,
                                                .keyHandler = [this](QKeyEvent *event) {
                                                    // Qt reports the main key as Key_Return and the
                                                    // keypad's as Key_Enter, so both are tested. True
                                                    // tells the frame that the key was used; other keys
                                                    // get false.
                                                    if (event->key() == Qt::Key_Return
                                                        || event->key() == Qt::Key_Enter) {
                                                        submit();
                                                        return true;
                                                    }
                                                    return false;
                                                }});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // The first fill has to wait until _card and the controllers exist, since the views put their
    // widgets in the one and bind their fields to the others.
    rebuildCard();
}

void OpenShiftScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is placed on the first show only. When the screen is hidden and shown again, it stays
    // wherever the cashier had left it.
    if (_shown) {
        return;
    }
    _shown = true;
    // The keyboard starts on what the cashier does first: the float, which takes it as it shows,
    // or the confirmation of the drawer the last close left. The frame holds the keys on itself,
    // where nothing shows them, only when nothing inside took them.
    QWidget *focus = QApplication::focusWidget();
    // _confirm is set only while the known drawer waits for confirmation, so the other views skip
    // this. Focus moves when nobody has it, when a widget outside this screen has it, or when the
    // frame itself holds it; a field inside that already took it, such as a rate, keeps it.
    if (_confirm
        && (focus == nullptr || !isAncestorOf(focus) || qobject_cast<LBootFrame *>(focus) != nullptr)) {
        _confirm->setFocus(Qt::OtherFocusReason);
    }
}

// Copies one way, from the controllers to the logic; the quick amounts are the one place that
// writes back. Texts of left-out currencies are copied too, and the logic's leftOut tells them
// apart. The indexing is unchecked, so the logic's two vectors must be at least as long as the
// controller lists.
void OpenShiftScreen::syncTexts()
{
    _logic.primaryText = _primaryText->text();
    for (std::size_t index = 0; index < _floatTexts.size(); ++index) {
        _logic.floatTexts[index] = _floatTexts[index]->text();
        _logic.rateTexts[index] = _rateTexts[index]->text();
    }
}

void OpenShiftScreen::submit()
{
    // Stays true while a callback runs and after a successful opening, so a second Enter arriving
    // in either state ends here. Only a refused opening clears it, in handOver().
    if (_opening) {
        return;
    }
    // Float and rate fields of additional currencies do not report each change, so until this call
    // the logic may still hold older text for them.
    syncTexts();
    // Without a known balance the typed floats are read. With one, the counting flag decides
    // between the pieces counted on the card and the balance accepted as it stands.
    if (!_logic.knowsDrawer()) {
        handOver(_logic.submit());
    } else if (_logic.counting) {
        handOver(_logic.openWithCount());
    } else {
        handOver(_logic.confirmKnown());
    }
}

void OpenShiftScreen::handOver(const std::optional<ShiftOpening> &opening)
{
    // None means that the logic has refused and set its messages. Fields receive their error text
    // when they are built, so the card has to be rebuilt for the messages to appear.
    if (!opening) {
        rebuildCard();
        return;
    }
    // An opening replaces this screen: after the answer it may be gone.
    const QPointer<OpenShiftScreen> alive(this);
    // Set before the callback runs, not after: a callback that lets events through could otherwise
    // bring a second submit in here while the first is unanswered.
    _opening = true;
    bool opened = false;
    // The choice follows the configured currencies, not the result: with additional currencies the
    // second callback is used even if every foreign float was left out. An unset callback stops at
    // the && and counts as a refusal, where calling an empty std::function would throw.
    if (_input.additional.empty()) {
        opened = _input.onOpen && _input.onOpen(opening->primaryFloat);
    } else {
        opened =
            _input.onOpenWithForeign && _input.onOpenWithForeign(opening->primaryFloat, opening->foreign);
    }
    // The pointer is tested before any member is touched. After a success the flag is left set on
    // purpose of the guard in submit(), so a screen that is still alive takes no further opening.
    if (alive && !opened) {
        _opening = false;
    }
}

// Throws away the card's widgets and builds the view that fits the logic's present state. Whatever
// must outlast this, such as typed text, counted pieces and left-out currencies, therefore lives
// in the controllers or in the logic and not in the widgets.
void OpenShiftScreen::rebuildCard()
{
    clearLayout(_card);
    // The QPointer empties itself only once the button is destroyed, so it is cleared here without
    // relying on that moment. knownView() sets it again when the confirmation is drawn.
    _confirm = nullptr;
    _card->addWidget(_logic.knowsDrawer() ? knownView() : manualView());
}

// Builds one float row and ties Enter in its field to submit(). The row's layout must remain a
// QHBoxLayout, because manualView() casts it back to append the remove button. Only the primary
// row asks for the focus.
QWidget *OpenShiftScreen::amountRow(const Currency &currency, bool primary, LTextController *controller,
                                    const QString &fieldKey, const std::optional<QString> &error,
                                    const QString &label)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(currencyBadge(currency, primary), 0, Qt::AlignVCenter);
    line->addWidget(new LMoneyField(LMoneyFieldSpec{.fieldKey = fieldKey,
                                                    .controller = controller,
                                                    .label = label,
                                                    .error = error,
                                                    .prefix = currency.symbol,
                                                    .hint = QStringLiteral("0.00"),
                                                    .autofocus = primary,
                                                    .onChanged =
                                                        [this, primary](const QString &) {
                                                            // The quick amounts depend on the primary text
                                                            // alone, so other rows skip this. The logic is
                                                            // synced first because the pills ask it which one is
                                                            // selected. Only the pills are redrawn: rebuilding
                                                            // the card would replace the field being typed in.
                                                            // _pills is null until manualView() makes it, which
                                                            // happens after this field is built.
                                                            if (primary && _pills) {
                                                                syncTexts();
                                                                refreshPills();
                                                            }
                                                        },
                                                    .onSubmitted = [this](const QString &) { submit(); },
                                                    .figureSize = 24}),
                    1);
    return row;
}

// The view for a drawer whose contents are not known: typed floats, quick amounts and, with
// additional currencies, the day's rates. Its fields show the errors of the last submit.
QWidget *OpenShiftScreen::manualView()
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new LTextLabel(QStringLiteral("Abre tu turno, ") + firstNameOf(_input.cashierName),
                                     cashText(800, LPalette::ink, 24)));
    column->addWidget(new LTextLabel(QStringLiteral("Cuenta el efectivo del cajón antes de cobrar."),
                                     cashText(500, LPalette::muted, 13.5)));
    column->addWidget(cashLabel(QStringLiteral("Con cuánto abres la caja")));
    column->addWidget(amountRow(_input.primary, true, _primaryText,
                                QStringLiteral("fondo-") + _input.primary.code, _logic.primaryError(),
                                _logic.primaryLabel()));
    // refreshPills() works on _pills and on the layout installed in it, so both have to exist
    // before it is called.
    _pills = new QWidget;
    auto *pills = new QHBoxLayout(_pills);
    pills->setContentsMargins(0, 0, 0, 0);
    refreshPills();
    column->addWidget(_pills);
    for (std::size_t index = 0; index < _input.additional.size(); ++index) {
        const Currency &currency = _input.additional[index];
        // The handlers below capture this index by value, since they run long after the loop has
        // ended. leftOut holds the same indexes: with two additional currencies and leftOut {1},
        // the first gets a field and the second gets a link to add it back.
        const int at = static_cast<int>(index);
        if (_logic.leftOut.count(at) > 0) {
            column->addWidget(new LLinkButton(LLinkButtonSpec{
                .key = QStringLiteral("agregar-fondo-") + currency.code,
                .label = QStringLiteral("Agregar ") + currency.plural.toLower() + QStringLiteral(" al fondo"),
                .onPressed = [this, at] {
                    syncTexts();
                    _logic.leftOut.erase(at);
                    // Comes last because it clears away the link that owns this handler; nothing
                    // captured is used after it. The remove button below follows the same order.
                    rebuildCard();
                }}));
            continue;
        }
        auto *row = amountRow(currency, false, _floatTexts[index], QStringLiteral("fondo-") + currency.code,
                              _logic.floatError(at), currency.plural);
        row->setObjectName(QStringLiteral("fila-fondo-") + currency.code);
        // An unchecked cast that holds only because amountRow() gives its row a QHBoxLayout. The
        // button lands to the right of the field, which keeps the stretch.
        static_cast<QHBoxLayout *>(row->layout())
            ->addWidget(new LIconButton(
                LIconButtonSpec{.key = QStringLiteral("quitar-fondo-") + currency.code,
                                .icon = LIcons::close(),
                                .onPressed =
                                    [this, at] {
                                        // The controller is not emptied, so an amount typed before
                                        // the row was removed is still there if the currency is
                                        // added back.
                                        syncTexts();
                                        _logic.leftOut.insert(at);
                                        rebuildCard();
                                    },
                                .tooltip = QStringLiteral("Quitar los ") + currency.plural.toLower()
                                           + QStringLiteral(" del fondo")}));
        column->addWidget(row);
    }
    if (!_input.additional.empty()) {
        column->addWidget(new LTextLabel(QStringLiteral("Cada moneda se cuenta y se corta por separado."),
                                         cashText(500, LPalette::muted, 12)));
        column->addWidget(ratesBox());
    }
    column->addWidget(new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("open-shift-submit"),
                                                            .label = QStringLiteral("Abrir turno"),
                                                            .onPressed = [this] { submit(); },
                                                            .keyHint = QStringLiteral("Enter"),
                                                            .tone = LButtonTone::charge,
                                                            .fullWidth = true}));
    return view;
}

// Redraws the quick amounts from the logic's primary text. _pills must be set and the logic synced
// beforehand, or the highlighted pill would follow older text.
void OpenShiftScreen::refreshPills()
{
    auto *pills = static_cast<QHBoxLayout *>(_pills->layout());
    clearLayout(pills);
    for (const qint64 units : quickAmounts) {
        // The amount goes to format() in cents, so 500 is passed as 50000. Dropping three
        // characters removes a decimal point and two decimals, turning 500.00 into 500; a currency
        // format with another ending would lose other characters.
        QString label = _input.primary.format(units * 100);
        label.chop(3);
        pills->addWidget(new LFilterPill(LFilterPillSpec{.key = QStringLiteral("fondo-rapido-%1").arg(units),
                                                         .label = label,
                                                         .selected = _logic.isQuickAmountSelected(units),
                                                         .onTap = [this, units] {
                                                             // The order matters. Syncing after the choice would
                                                             // overwrite the chosen amount with the field's old
                                                             // text, and without the setText() below the next
                                                             // sync would do the same.
                                                             syncTexts();
                                                             _logic.chooseQuickAmount(units);
                                                             _primaryText->setText(_logic.primaryText);
                                                             // The whole card is rebuilt, not just the pills, so
                                                             // that the primary field is also drawn again with
                                                             // the logic's current error.
                                                             rebuildCard();
                                                         }}));
    }
    pills->addStretch(1);
}

// Used by both views over the same controllers, so rates typed while confirming are still there
// after switching to the count. A rate is the price of one foreign unit in the primary currency:
// 17.50 typed here stands for 1750 hundredths.
QWidget *OpenShiftScreen::ratesBox()
{
    auto *box = new CashBox(LPalette::page, 0, 10);
    box->column()->addWidget(cashLabel(QStringLiteral("Tipo de cambio de hoy")));
    box->column()->addWidget(
        new LTextLabel(QStringLiteral("Uno por cada moneda que aceptas. Sirve para cobrar y dar cambio."),
                       cashText(500, LPalette::muted, 12)));
    // leftOut is not consulted: a currency without an opening float still gets its rate row,
    // because the rate serves for charging and giving change during the shift.
    for (std::size_t index = 0; index < _input.additional.size(); ++index) {
        const Currency &currency = _input.additional[index];
        auto *row = new QHBoxLayout;
        row->addWidget(currencyBadge(currency, false));
        row->addWidget(new LTextLabel(QStringLiteral("1 ") + currency.symbol + QStringLiteral(" ="),
                                      cashText(700, LPalette::ink, 14)));
        row->addWidget(new LMoneyField(LMoneyFieldSpec{.fieldKey = QStringLiteral("tc-") + currency.code,
                                                       .controller = _rateTexts[index],
                                                       .error = _logic.rateError(static_cast<int>(index)),
                                                       .prefix = _input.primary.symbol,
                                                       .suffix = _input.primary.code,
                                                       .hint = QStringLiteral("0.00"),
                                                       .onSubmitted = [this](const QString &) { submit(); },
                                                       .figureSize = 18}),
                       1);
        box->column()->addLayout(row);
    }
    return box;
}

// The view for a drawer with a known balance, in two modes switched by the logic's counting flag:
// the balance to confirm, or a card of pieces per currency to count.
QWidget *OpenShiftScreen::knownView()
{
    // This view has no quick amounts, and null is what the check in amountRow() takes to mean that
    // there is no pill row to redraw.
    _pills = nullptr;
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new LTextLabel(QStringLiteral("Abre tu turno, ") + firstNameOf(_input.cashierName),
                                     cashText(800, LPalette::ink, 24)));
    // The primary comes first, so index 0 picks the blue badge below. The same positions are what
    // countOf() expects in the counting mode.
    const std::vector<Currency> currencies = _logic.drawerCurrencies();
    if (!_logic.counting) {
        column->addWidget(
            new LTextLabel(QStringLiteral("Confirma que el cajón tiene lo que dejó el último corte."),
                           cashText(500, LPalette::muted, 13.5)));
        auto *box = new CashBox(LPalette::page, 0, 10);
        box->setObjectName(QStringLiteral("caja-conocida"));
        box->column()->addWidget(cashLabel(QStringLiteral("En la caja hay")));
        for (std::size_t index = 0; index < currencies.size(); ++index) {
            const Currency &currency = currencies[index];
            auto *row = new QHBoxLayout;
            row->addWidget(currencyBadge(currency, index == 0));
            row->addWidget(new LTextLabel(currency.plural, cashText(600, LPalette::ink, 14)), 1);
            row->addWidget(cashLine(currency.formatWithCode(_logic.knownAmount(currency.code)),
                                    cashText(800, LPalette::ink, 16, true),
                                    QStringLiteral("conocido-") + currency.code));
            box->column()->addLayout(row);
        }
        column->addWidget(box);
    } else {
        column->addWidget(
            new LTextLabel(QStringLiteral("Cuenta lo que hay en el cajón, billete por billete."),
                           cashText(500, LPalette::muted, 13.5)));
        for (std::size_t index = 0; index < currencies.size(); ++index) {
            const Currency &currency = currencies[index];
            // A reference into the logic, not a copy: the grids write to it, openWithCount() can
            // work from it, and the pieces survive going back to the confirmation. It must stay
            // valid while the card stands, so the logic's list of counts must not be resized
            // meanwhile.
            DrawerCount &count = _logic.countOf(static_cast<int>(index));
            auto *card = new CashBox(LPalette::page, 0, 10);
            card->setObjectName(QStringLiteral("conteo-apertura-") + currency.code);
            auto *head = new QHBoxLayout;
            head->addWidget(new LTextLabel(currency.plural, cashText(700, LPalette::ink, 14)), 1);
            auto *total =
                cashLine(currency.formatWithCode(count.counted()), cashText(800, LPalette::ink, 16, true),
                         QStringLiteral("contado-apertura-") + currency.code);
            head->addWidget(total);
            card->column()->addLayout(head);
            // Bills and coins share this handler and the same count, so a change in either grid
            // rewrites one total for the currency. The label is captured as a pointer and sits in
            // the same card as the grids.
            const auto changed = [total, &count] {
                total->setText(count.currency().formatWithCode(count.counted()));
            };
            if (!currency.bills().empty()) {
                card->column()->addWidget(denominationGridHeader(QStringLiteral("Billetes"),
                                                                 QStringLiteral("Cuántos hay de cada uno")));
                card->column()->addWidget(new DenominationGrid(count, currency.bills(), true, changed));
            }
            if (!currency.coins().empty()) {
                card->column()->addWidget(denominationGridHeader(QStringLiteral("Monedas"),
                                                                 QStringLiteral("Todas las que circulan")));
                card->column()->addWidget(new DenominationGrid(count, currency.coins(), false, changed));
            }
            column->addWidget(card);
        }
    }
    // The known balance holds amounts per currency code but no rates, so the day's rates are asked
    // for in both modes.
    if (!_input.additional.empty()) {
        column->addWidget(ratesBox());
    }
    auto *buttons = new QHBoxLayout;
    const bool counting = _logic.counting;
    buttons->addWidget(
        new LSecondaryButton(LSecondaryButtonSpec{
            .key = counting ? QStringLiteral("open-shift-back-known") : QStringLiteral("open-shift-mismatch"),
            .label = counting ? QStringLiteral("Volver") : QStringLiteral("No coincide, contar"),
            .onPressed =
                [this] {
                    // One handler serves both labels by flipping the flag. Pieces already counted
                    // are not reset here.
                    syncTexts();
                    _logic.counting = !_logic.counting;
                    rebuildCard();
                }}),
        1);
    auto *submitButton = new LPrimaryButton(LPrimaryButtonSpec{
        .key = QStringLiteral("open-shift-submit"),
        .label = counting ? QStringLiteral("Abrir con lo contado") : QStringLiteral("Sí, está · Abrir turno"),
        .onPressed = [this] { submit(); },
        .keyHint = QStringLiteral("Enter"),
        .tone = LButtonTone::charge});
    buttons->addWidget(submitButton, 2);
    // Only the confirmation is a target for showEvent(); while counting there is none. Returning
    // from the count sets the pointer again but moves no focus, since that happens on the first
    // show only.
    _confirm = counting ? nullptr : submitButton;
    column->addLayout(buttons);
    return view;
}
