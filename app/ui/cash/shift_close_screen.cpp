/*
 * Lays out the shift close as a page with two sides: step chips, a stack of count cards and a
 * review card on one, and a dark panel with the result, the note, the float and the close button
 * on the other. Decisions live in _logic; handlers change it and then call refresh(), which copies
 * its state back into the widgets. The stack's index equals the logic's step, with the review card
 * last. closeAsync() runs the end of the flow: it confirms the current drawer, waits for the PIN
 * dialog and hands the result to onClosed. Page height and column direction are set separately by
 * arrange() and fitBody().
 */
#include "ui/cash/shift_close_screen.h"

#include "ui/cash/cash_texts.h"
#include "ui/cash/cash_widgets.h"
#include "ui/cash/denomination_grid.h"
#include "ui/cash/shift_close_pin_prompt.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/overlay/l_form_keys.h"
#include "ui/design/tokens/l_focus_keep.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb onDark = LPalette::secondaryOnDark;

// The sign is placed by hand in front of a positive amount: -5000 is shown as a minus sign and the
// text for 5000. A plus appears only on lines marked as signed and above zero, so a zero never
// carries a sign.
QString breakdownAmount(const Currency &currency, const DrawerLine &line)
{
    if (line.amount < 0) {
        return QStringLiteral("−") + currency.formatWithCode(-line.amount);
    }
    return (line.signedAmount && line.amount > 0 ? QStringLiteral("+") : QString())
           + currency.formatWithCode(line.amount);
}

// Zero is tested before the tone, so an inflow or outflow with no money is dimmed like any other
// empty line. Neutral lines leave the switch and take the plain light colour.
QRgb breakdownColour(const DrawerLine &line)
{
    if (line.amount == 0) {
        return LPalette::disabledOnDark;
    }
    switch (line.tone) {
    case DrawerLineTone::inflow:
        return LPalette::secondary;
    case DrawerLineTone::outflow:
        return 0xFFFF8A8A;
    case DrawerLineTone::neutral:
        break;
    }
    return LPalette::surface;
}

QWidget *lineRow(const QString &label, const QString &value, const LTextStyle &labelStyle,
                 const LTextStyle &valueStyle, const QString &valueKey = {})
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LTextLabel(label, labelStyle), 1);
    auto *amount = cashLine(value, valueStyle, valueKey);
    amount->setMaxLines(1);
    amount->setAlignment(Qt::AlignRight);
    layout->addWidget(amount);
    return row;
}

} // namespace

// The logic is built from _input and not from the parameter, which has been moved from by then.
// The float field starts with the text the logic made out of the opening float.
ShiftCloseScreen::ShiftCloseScreen(ShiftCloseScreenInput input, QWidget *parent)
    : QWidget(parent)
    , _input(std::move(input))
    , _logic(_input.drawers, _input.openingFloat, _input.blind, _input.canPrint)
    , _note(new LTextController(QString(), this))
    , _float(new LTextController(_logic.floatText(), this))
{
    setObjectName(QStringLiteral("shift-close-screen"));
    lHoldKeysOffTheTabChain(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(LPalette::page));
    setPalette(palette);

    _left = new QWidget;
    auto *left = new QVBoxLayout(_left);
    left->setSpacing(16);
    left->addWidget(buildHeader());
    auto *bar = new QWidget;
    _stepBar = new QHBoxLayout(bar);
    _stepBar->setContentsMargins(0, 0, 0, 0);
    _stepBar->setSpacing(8);
    left->addWidget(bar);
    // Cards are added in drawer order and the review after them, so with two drawers the indexes 0
    // and 1 are counts and 2 is closeStep(). refresh() passes the step straight to setCurrentIndex
    // and depends on this order.
    _cards = new QStackedWidget;
    for (int index = 0; index < _logic.drawerCount(); ++index) {
        _cards->addWidget(buildCountCard(index));
    }
    auto *summary = new CashBox(LPalette::surface, LPalette::line);
    summary->column()->addWidget(
        denominationGridHeader(QStringLiteral("Cada moneda, su corte"), QStringLiteral("Nada se convierte")));
    _summaryRows = new QVBoxLayout;
    _summaryRows->setSpacing(8);
    summary->column()->addLayout(_summaryRows);
    summary->column()->addStretch(1);
    _cards->addWidget(summary);
    left->addWidget(_cards, 1);

    // The panel has to exist before buildPanel(), which fills this same object; the pointer it
    // returns is not needed here.
    _panel = new CashBox(LPalette::navy, 0, 0);
    buildPanel();

    auto *scroll = new LScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    _root = new QBoxLayout(QBoxLayout::LeftToRight, body);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    // Joining this layout makes body the parent of _left. fitBody() reaches the page through
    // _left->parentWidget(), so wrapping _left in another widget would make it set the height of
    // the wrong one.
    _root->addWidget(_left, 1);
    _root->addWidget(_panel);
    scroll->setWidget(body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Both calls need the whole tree in place: arrange() touches _left, _root and _panel, and
    // refresh() writes to the labels, holders and buttons created above.
    arrange();
    refresh();
    new LFormKeys(*this, [this] { pressPrimary(); });
}

QWidget *ShiftCloseScreen::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->addWidget(new LTextLabel(QStringLiteral("Cierra el turno de ") + _input.cashierName,
                                     cashText(800, LPalette::ink, 24)));
    titles->addWidget(new LTextLabel(_input.subtitle, cashText(500, LPalette::muted, 13)));
    row->addLayout(titles, 1);
    auto *back = new LSecondaryButton(LSecondaryButtonSpec{.key = QStringLiteral("corte-volver"),
                                                           .label = QStringLiteral("Volver"),
                                                           .onPressed = _input.onCancel,
                                                           .keyHint = QStringLiteral("Esc")});
    LFocusHold::markLeaving(back);
    row->addWidget(back, 0, Qt::AlignTop);
    return header;
}

// Must be called once per drawer in rising order. Each call appends one label to _pieceLabels and
// one to _countedLabels, and refresh() later finds them by drawer index.
QWidget *ShiftCloseScreen::buildCountCard(int index)
{
    const Currency &currency = _logic.drawer(index).currency;
    auto *card = new CashBox(LPalette::surface, LPalette::line);
    card->setObjectName(QStringLiteral("count-%1").arg(index));
    auto *column = card->column();
    column->setSpacing(10);
    // One callback serves both grids. It redraws the whole screen, because a changed count also
    // moves the difference, the withdrawal, the float shown and the review row.
    const auto changed = [this] { refresh(); };
    // A currency without bills gets neither the grid nor its heading; coins are treated alike
    // below.
    if (!currency.bills().empty()) {
        column->addWidget(
            denominationGridHeader(QStringLiteral("Billetes"), QStringLiteral("Cuántos hay de cada uno")));
        _grids.push_back(new DenominationGrid(_logic.count(index), currency.bills(), true, changed));
        column->addWidget(_grids.back());
    }
    if (!currency.coins().empty()) {
        column->addWidget(
            denominationGridHeader(QStringLiteral("Monedas"), QStringLiteral("Todas las que circulan")));
        _grids.push_back(new DenominationGrid(_logic.count(index), currency.coins(), false, changed));
        column->addWidget(_grids.back());
    }
    auto *band = new CashBox(LPalette::page, 0, 10);
    auto *bandRow = new QHBoxLayout;
    auto *bandText = new QVBoxLayout;
    auto *bandTitle = new LTextLabel(QStringLiteral("Contaste en ") + currency.plural.toLower(),
                                     cashText(700, LPalette::ink, 13));
    bandTitle->setMaxLines(1);
    bandText->addWidget(bandTitle);
    _pieceLabels.push_back(new LTextLabel(QString(), cashText(500, LPalette::muted, 12)));
    _pieceLabels.back()->setMaxLines(1);
    bandText->addWidget(_pieceLabels.back());
    bandRow->addLayout(bandText, 1);
    _countedLabels.push_back(cashLine(QString(), cashText(800, LPalette::ink, 26, true),
                                      QStringLiteral("counted-") + currency.code));
    _countedLabels.back()->setMaxLines(1);
    bandRow->addWidget(_countedLabels.back(), 0, Qt::AlignVCenter);
    band->column()->addLayout(bandRow);
    column->addWidget(band);
    column->addStretch(1);
    return card;
}

// Builds only the fixed frame of the panel. The breakdown, result and note holders stay empty, and
// the title, limit, withdrawal, hint and main button have no text until refreshPanel() fills them.
QWidget *ShiftCloseScreen::buildPanel()
{
    auto *column = _panel->column();
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    column->addWidget(cashLabel(QStringLiteral("Lo que dice la caja"), nullptr, onDark));
    _panelTitle = new LTextLabel(QString(), cashText(800, LPalette::surface, 22));
    column->addWidget(_panelTitle);
    column->addWidget(new LTextLabel(
        QStringLiteral("Cada moneda lleva su propio corte y su propia diferencia. Nada se convierte."),
        cashText(500, onDark, 12.5)));
    _breakdown = new QVBoxLayout;
    _breakdown->setSpacing(6);
    column->addLayout(_breakdown);
    _result = new QVBoxLayout;
    _result->setSpacing(6);
    column->addLayout(_result);
    _noteHolder = new QVBoxLayout;
    column->addLayout(_noteHolder);
    column->addWidget(new LTextLabel(QStringLiteral("Se guarda con tu nombre por seguridad."),
                                     cashText(500, LPalette::disabledOnDark, 11.5)));

    auto *floatBox = new CashBox(0x1AFFFFFF, 0, 10);
    _floatBox = floatBox;
    // The float field is left alone while the user types in it and is corrected once focus leaves
    // the box. When this signal arrives the focus has already moved, so showFloatLeft() no longer
    // sees the field as focused. Passing this as context ends the connection together with the
    // screen.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *before, QWidget *) {
        if (before != nullptr && _floatBox->isAncestorOf(before)) {
            showFloatLeft();
        }
    });
    auto *floatHead = new QHBoxLayout;
    floatHead->addWidget(cashLabel(QStringLiteral("Deja de fondo"), nullptr, onDark), 1);
    floatHead->addWidget(
        new LTextLabel(QStringLiteral("Para el turno que sigue"), cashText(500, onDark, 11.5)));
    floatBox->column()->addLayout(floatHead);
    const Currency &primary = _logic.drawer(0).currency;
    floatBox->column()->addWidget(new LMoneyField(LMoneyFieldSpec{
        .fieldKey = QStringLiteral("fondo-siguiente"),
        .controller = _float,
        .prefix = primary.symbol,
        .onChanged =
            [this](const QString &text) {
                // Every edit goes to the logic as typed, and refresh() then updates the limit and
                // withdrawal lines while the text under the cursor stays untouched.
                _logic.setFloatText(text);
                refresh();
            },
        .inputFilters = {[](const QString &before, const QString &after) {
            // Checks characters only, not whether they form a number; a text that does not read
            // counts as a float of 0 in floatLeft(). One refused character rejects the whole edit,
            // so a minus sign cannot be typed.
            for (const QChar character : after) {
                if (!character.isDigit() && character != QLatin1Char('.') && character != QLatin1Char(',')) {
                    return before;
                }
            }
            return after;
        }},
        .figureSize = 22}));
    _limitLine = new LTextLabel(QString(), cashText(500, onDark, 11.5));
    _limitLine->setObjectName(QStringLiteral("fondo-limite"));
    floatBox->column()->addWidget(_limitLine);
    _withdrawLine =
        cashLine(QString(), cashText(700, LPalette::surface, 12.5), QStringLiteral("retira-al-cerrar"));
    floatBox->column()->addWidget(_withdrawLine);
    column->addWidget(floatBox);

    // Without the print choice this row is never built, and accept() does not look at the tick.
    if (_logic.canPrint()) {
        _printRow = new QWidget;
        auto *printRow = new QHBoxLayout(_printRow);
        printRow->setContentsMargins(0, 0, 0, 0);
        printRow->addWidget(new LCheck(LCheckSpec{
            .key = QStringLiteral("imprimir-corte"), .value = _logic.print(), .onChanged = [this](bool) {
                // The value passed in is ignored and the logic flips its own, which is what the
                // box was built from.
                _logic.togglePrint();
                refresh();
            }}));
        printRow->addWidget(
            new LTextLabel(QStringLiteral("Imprimir el corte"), cashText(600, LPalette::surface, 13)), 1);
        column->addWidget(_printRow);
    }
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new LSecondaryButton(LSecondaryButtonSpec{.key = QStringLiteral("corte-cancelar"),
                                                             .label = QStringLiteral("Cancelar"),
                                                             .onPressed = _input.onCancel,
                                                             .onDark = true});
    LFocusHold::markLeaving(cancel);
    buttons->addWidget(cancel, 1);
    _main = new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("close-shift"),
                                                  .label = QString(),
                                                  .onPressed = [this] { pressMain(); },
                                                  .tone = LButtonTone::charge});
    buttons->addWidget(_main, 2);
    column->addLayout(buttons);
    _hint = new LTextLabel(QString(), cashText(500, onDark, 11.5));
    _hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(_hint);
    return _panel;
}

void ShiftCloseScreen::pressMain()
{
    // One button has two jobs. With two drawers, the first on screen and the second uncounted,
    // closable() is false and the press moves to the second; pressed there, the first is confirmed
    // and the same button starts the close.
    if (_logic.closable()) {
        closeAsync();
        return;
    }
    _logic.countNextPending();
    refresh();
    focusCurrentCard();
}

void ShiftCloseScreen::pressPrimary()
{
    // Each step's own action, one step at a time: a count goes on to the next currency or to the
    // review, and the review closes with the PIN.
    if (!_logic.isDrawerStep()) {
        pressMain();
        return;
    }
    _logic.confirmCurrent();
    refresh();
    focusCurrentCard();
}

void ShiftCloseScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later show events, such as coming back after being hidden, must not pull the focus away from
    // where the user left it.
    if (!_shown) {
        _shown = true;
        focusCurrentCard();
    }
}

void ShiftCloseScreen::focusCurrentCard()
{
    QWidget *card = _cards->currentWidget();
    // Takes the first line edit found inside the card. The review card is built without one, so
    // there the focus goes to the main button. The cast gives both branches of the choice a common
    // pointer type.
    auto *field = card ? card->findChild<QLineEdit *>() : nullptr;
    QWidget *target = field ? static_cast<QWidget *>(field) : _main;
    if (target && target->isEnabled()) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<> ShiftCloseScreen::closeAsync()
{
    // Starting the close confirms the current drawer, and refresh() shows that before the dialog
    // opens. Cancelling the PIN goes back to the screen with that drawer still confirmed.
    if (!_logic.beginClose()) {
        co_return;
    }
    refresh();
    // The screen may be destroyed while the dialog is open, so this guard is what the code asks
    // after the wait before it reads any member.
    QPointer<ShiftCloseScreen> alive{this};
    // The builder captures its own copy of the check, so making the prompt does not depend on the
    // screen's members.
    ShiftPinCheck verify = _input.verifyPin;
    // Built apart from the co_await: g++ 12 destroys temporaries of a co_await expression twice.
    const LDialogBuilder builder = [verify](LRoute &route) { return new ShiftClosePinPrompt(verify, route); };
    QCoro::Task<QVariant> dialog = showLDialogAsync(this, builder);
    const QVariant pin = co_await std::move(dialog);
    // An invalid value means the dialog ended without an accepted PIN. beginClose() does not set
    // the busy flag, so a second dialog could have been started; whichever is accepted first calls
    // accept(), and the other stops here.
    if (!alive || !pin.isValid() || _logic.isBusy()) {
        co_return;
    }
    const ShiftCloseResult result = _logic.accept();
    // accept() has made the logic busy, and this redraw takes the main button's action away before
    // the owner hears of the close.
    refresh();
    // The callback runs last, on a result held by this coroutine, so no screen state is read after
    // it.
    if (_input.onClosed) {
        _input.onClosed(result);
    }
}

// Redraws everything that depends on the logic, so a handler needs only to change the logic and
// call this. Nothing updates by itself: a change without this call stays invisible.
void ShiftCloseScreen::refresh()
{
    refreshStepBar();
    _cards->setCurrentIndex(_logic.step());
    for (int index = 0; index < _logic.drawerCount(); ++index) {
        const DrawerCount &count = _logic.count(index);
        qint64 bills = 0;
        qint64 coins = 0;
        // Adds up pieces, not money, by kind. Three 200 bills, two 50 bills and one coin give 5
        // and 1, shown as "5 billetes y 1 moneda".
        for (const auto &[denomination, pieces] : count.pieces()) {
            (denomination.kind == DenominationKind::bill ? bills : coins) += pieces;
        }
        _pieceLabels[static_cast<std::size_t>(index)]->setText(
            QStringLiteral("%1 %2 y %3 %4")
                .arg(bills)
                .arg(bills == 1 ? QStringLiteral("billete") : QStringLiteral("billetes"))
                .arg(coins)
                .arg(coins == 1 ? QStringLiteral("moneda") : QStringLiteral("monedas")));
        _countedLabels[static_cast<std::size_t>(index)]->setText(
            count.currency().formatWithCode(count.counted()));
    }
    refreshSummary();
    refreshPanel();
    // The height is measured on the next turn of the event loop, after the rows added just now
    // have had a chance to be laid out. The timer is tied to this, so it does not fire on a
    // destroyed screen.
    QTimer::singleShot(0, this, [this] { fitBody(); });
}

void ShiftCloseScreen::refreshStepBar()
{
    clearLayout(_stepBar);
    for (int step = 0; step <= _logic.closeStep(); ++step) {
        const bool drawer = step < _logic.drawerCount();
        CashStepLook look = CashStepLook::pending;
        QString badge = QString::number(step + 1);
        // The order of the tests decides the look: a confirmed drawer that is open again shows as
        // current, not as done, and the close step is faded unless it is the current one.
        if (step == _logic.step()) {
            look = CashStepLook::current;
        } else if (!drawer) {
            look = CashStepLook::faded;
        } else if (_logic.isConfirmed(step)) {
            look = CashStepLook::done;
            badge = QStringLiteral("✓");
        }
        auto *chip =
            new CashStepChip(badge, drawer ? _logic.drawer(step).currency.plural : QStringLiteral("Cerrar"),
                             _logic.stepSubtitle(step), look, [this, step] {
                                 _logic.goToStep(step);
                                 refresh();
                             });
        chip->setObjectName(QStringLiteral("paso-%1").arg(step));
        _stepBar->addWidget(chip, 1);
    }
    // Created once, on the first refresh. By then the constructor has already put the card stack
    // into the left column, so the button and its hint land below it. Unlike the chips they are
    // kept between refreshes.
    if (_next == nullptr) {
        _next = new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("siguiente-paso"),
                                                      .onPressed =
                                                          [this] {
                                                              _logic.confirmCurrent();
                                                              refresh();
                                                          },
                                                      .tone = LButtonTone::navy,
                                                      .fullWidth = true});
        _nextHint = new LTextLabel(QString(), cashText(500, LPalette::muted, 12));
        auto *left = static_cast<QVBoxLayout *>(_left->layout());
        left->addWidget(_next);
        left->addWidget(_nextHint);
    }
    // The current spec is taken, changed and set again, so the key, the action and the tone
    // survive a new label.
    LPrimaryButtonSpec spec = _next->spec();
    spec.label = _logic.nextButtonTitle();
    _next->setSpec(spec);
    _nextHint->setText(_logic.nextButtonHint());
    _next->setVisible(_logic.isDrawerStep());
    _nextHint->setVisible(_logic.isDrawerStep());
}

// Rows are rebuilt on each refresh, even while a count card is in front, so the review is already
// current when the step changes to it.
void ShiftCloseScreen::refreshSummary()
{
    clearLayout(_summaryRows);
    for (int index = 0; index < _logic.drawerCount(); ++index) {
        const DrawerCount &count = _logic.count(index);
        const Currency &currency = count.currency();
        auto *row = new CashBox(LPalette::page, 0, 10);
        row->setObjectName(QStringLiteral("summary-") + currency.code);
        auto *lead = new QWidget;
        auto *line = new QHBoxLayout(lead);
        line->setContentsMargins(0, 0, 0, 0);
        const LTone tone = currency.code == QStringLiteral("MXN")   ? LTone::blue
                           : currency.code == QStringLiteral("USD") ? LTone::green
                                                                    : LTone::neutral;
        line->addWidget(new LPill(currency.code, tone));
        auto *texts = new QVBoxLayout;
        texts->addWidget(
            new LTextLabel(QStringLiteral("Contaste ") + currency.formatWithCode(count.counted()),
                           cashText(700, LPalette::ink, 13)));
        // In a blind close the expected cash is left out here too, since next to the counted
        // amount it would reveal the difference.
        if (!_logic.isBlind()) {
            texts->addWidget(
                new LTextLabel(QStringLiteral("Debe haber ") + currency.formatWithCode(count.expectedCash()),
                               cashText(500, LPalette::muted, 12)));
        }
        if (_logic.withdrawalOf(index) > 0) {
            texts->addWidget(new LTextLabel(QStringLiteral("Retira ")
                                                + currency.formatWithCode(_logic.withdrawalOf(index))
                                                + QStringLiteral(" al cerrar"),
                                            cashText(600, LPalette::secondaryText, 12)));
        }
        line->addLayout(texts, 1);
        const QString pill = _logic.summaryPill(index);
        LTone pillTone = LTone::neutral;
        // The tone is read from the text made by summaryPill(), so the words here and there have
        // to match. The texts for an uncounted drawer and for a blind count match none of these
        // and stay neutral.
        if (pill == QStringLiteral("Cuadra")) {
            pillTone = LTone::green;
        } else if (pill.startsWith(QStringLiteral("Faltan"))) {
            pillTone = LTone::red;
        } else if (pill.startsWith(QStringLiteral("Sobran"))) {
            pillTone = LTone::amber;
        }
        auto *trail = new QWidget;
        auto *end = new QHBoxLayout(trail);
        end->setContentsMargins(0, 0, 0, 0);
        end->addWidget(new LPill(pill, pillTone));
        end->addStretch(1);
        auto *tap =
            new LSecondaryButton(LSecondaryButtonSpec{.key = QStringLiteral("summary-ir-") + currency.code,
                                                      .label = QStringLiteral("Revisar"),
                                                      .onPressed =
                                                          [this, index] {
                                                              _logic.goToStep(index);
                                                              refresh();
                                                          },
                                                      .compact = true});
        end->addWidget(tap);
        // On a narrow page the pill and "Revisar" go under the texts, which keep their lines whole.
        row->column()->addWidget(new CashSplitLine(lead, trail, 10));
        _summaryRows->addWidget(row);
    }
}

void ShiftCloseScreen::refreshPanel()
{
    // On the close step this is drawer 0, so the review is shown beside the primary drawer's
    // result, with the float box visible again.
    const int index = _logic.panelDrawer();
    const DrawerToClose &drawer = _logic.drawer(index);
    const DrawerCount &count = _logic.count(index);
    const Currency &currency = drawer.currency;
    _panelTitle->setText(QStringLiteral("Corte en ") + currency.plural.toLower() + QStringLiteral(" · ")
                         + currency.code);

    clearLayout(_breakdown);
    // The breakdown adds up to the expected cash, so a blind close must hide all of it and not
    // just the total.
    if (!_logic.isBlind()) {
        auto *box = new CashBox(0x14FFFFFF, 0, 10);
        for (const DrawerLine &line : drawer.breakdown) {
            box->column()->addWidget(lineRow(line.label, breakdownAmount(currency, line),
                                             cashText(500, onDark, 12.5),
                                             cashText(700, breakdownColour(line), 12.5, true)));
        }
        box->column()->addWidget(
            lineRow(QStringLiteral("Debe haber en ") + currency.plural.toLower(),
                    currency.formatWithCode(drawer.expectedCash), cashText(700, LPalette::surface, 14),
                    cashText(800, LPalette::surface, 16, true), QStringLiteral("esperado-") + currency.code));
        _breakdown->addWidget(box);
    }

    clearLayout(_result);
    auto *result = new CashBox(0x14FFFFFF, 0, 10);
    result->column()->addWidget(lineRow(QStringLiteral("Contaste"), currency.formatWithCode(count.counted()),
                                        cashText(500, onDark, 13),
                                        cashText(800, LPalette::surface, 16, true)));
    if (_logic.isBlind()) {
        result->column()->addWidget(
            cashLine(QStringLiteral("Corte a ciegas: el resultado lo revisa el dueño."),
                     cashText(600, 0xFFFFD27A, 12.5), QStringLiteral("corte-a-ciegas")));
    } else {
        result->column()->addWidget(
            lineRow(QStringLiteral("Debe haber"), currency.formatWithCode(count.expectedCash()),
                    cashText(500, onDark, 13), cashText(700, LPalette::surface, 14, true)));
        const qint64 difference = count.difference();
        // Starts from the verdict for a zero difference and replaces it otherwise. A difference of
        // -2500 becomes the shortage text with 2500, as the words already carry the sign; a
        // surplus changes the text but keeps the colour.
        QString verdict = QStringLiteral("✓ Cuadra · Contaste lo mismo que lo esperado");
        QRgb colour = LPalette::secondary;
        if (difference < 0) {
            verdict = QStringLiteral("− Falta dinero · Menos de lo esperado · ")
                      + currency.formatWithCode(-difference);
            colour = 0xFFFF8A8A;
        } else if (difference > 0) {
            verdict = QStringLiteral("+ Sobra dinero · Más de lo esperado · ")
                      + currency.formatWithCode(difference);
        }
        result->column()->addWidget(
            cashLine(verdict, cashText(700, colour, 13), QStringLiteral("veredicto")));
    }
    _result->addWidget(result);

    // The field is replaced only when its hint changes, for instance when a shortage turns into a
    // match or another drawer is shown. Rebuilding it on every refresh would disturb someone
    // typing in it. The text survives the swap because it lives in _note, which belongs to the
    // screen.
    if (_noteHintShown != _logic.noteHint()) {
        _noteHintShown = _logic.noteHint();
        clearLayout(_noteHolder);
        _noteHolder->addWidget(
            new LTextField(LTextFieldSpec{.fieldKey = QStringLiteral("nota-corte"),
                                          .controller = _note,
                                          .hint = _noteHintShown,
                                          .onChanged = [this](const QString &text) { _logic.setNote(text); },
                                          .maxLength = 1000}));
    }

    // Only the primary drawer leaves a float for the next shift, so the box is hidden while
    // another currency is counted. The values below are still kept up to date.
    _floatBox->setVisible(index == 0);
    showFloatLeft();
    const QString limit = _logic.floatLimitText();
    _limitLine->setVisible(!limit.isEmpty());
    _limitLine->setText(limit);
    _withdrawLine->setText(QStringLiteral("Retira ")
                           + _logic.drawer(0).currency.formatWithCode(_logic.withdrawalOf(0))
                           + QStringLiteral(" (caja fuerte o banco)"));
    LPrimaryButtonSpec spec = _main->spec();
    spec.label = _logic.mainButtonLabel();
    // Once the close is accepted the button is given an empty action, so further presses do
    // nothing. Before that the same action is set again with each new label.
    spec.onPressed = _logic.isBusy() ? std::function<void()>() : [this] { pressMain(); };
    _main->setSpec(spec);
    _hint->setText(_logic.hintText());
}

void ShiftCloseScreen::showFloatLeft()
{
    // Rewriting the text under the cursor would fight the user: with 300 counted, a typed 500
    // would turn into 300 in the middle of the edit. Focus anywhere in the box holds the
    // correction back until it leaves.
    const QWidget *focused = QApplication::focusWidget();
    if (focused != nullptr && _floatBox->isAncestorOf(focused)) {
        return;
    }
    const QString shown = _logic.floatShownText();
    if (_float->text() != shown) {
        _float->setText(shown);
    }
}

void ShiftCloseScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape stops here even when no cancel handler is set, so it does not travel on to the parent
    // widget. Other keys keep their usual handling.
    if (event->key() == Qt::Key_Escape) {
        if (_input.onCancel) {
            _input.onCancel();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShiftCloseScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The columns are arranged at once, because the heights depend on their new widths; the
    // measuring waits for the event loop so that it sees those widths applied.
    arrange();
    QTimer::singleShot(0, this, [this] { fitBody(); });
}

void ShiftCloseScreen::fitBody()
{
    // The page scrolls as far as its taller side reaches: the panel's wrapped lines and the
    // stacked counts measure short on their own, and the panel's buttons and last line were cut.
    QWidget *body = _left->parentWidget();
    // Takes the largest of three measures. Height for width covers text that wraps at the given
    // width and counts as 0 for a part that does not support it, while the two hints keep a floor
    // under it.
    const auto heightAt = [](QWidget *part, int width) {
        const int wrapped = part->hasHeightForWidth() ? part->heightForWidth(width) : 0;
        return std::max({wrapped, part->sizeHint().height(), part->minimumSizeHint().height()});
    };
    const int leftHeight = heightAt(_left, _left->width());
    const int panelHeight = heightAt(_panel, _panel->width());
    // Side by side, the taller part decides; stacked, both heights are needed. With 700 and 820
    // the page needs 820 when wide and 1520 when stacked.
    const int needed = _wide ? std::max(leftHeight, panelHeight) : leftHeight + panelHeight;
    // Setting the height only when it differs avoids asking for a new layout each time nothing has
    // changed.
    if (body->minimumHeight() != needed) {
        body->setMinimumHeight(needed);
    }
}

// From 760 pixels on the panel stands beside the counts, and below that it goes under them. Beside
// them it takes 44 percent of the width, so 760 gives 334, until a width of 1000 switches it to a
// fixed 430.
void ShiftCloseScreen::arrange()
{
    const bool wide = width() >= 760;
    const int side = width() >= 600 ? 28 : 16;
    const int vertical = width() >= 600 ? 26 : 16;
    _left->layout()->setContentsMargins(side, vertical, side, vertical);
    _root->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        _panel->setFixedWidth(width() >= 1000 ? 430 : static_cast<int>(width() * 0.44));
    } else {
        // A fixed width sets both the minimum and the maximum, so both have to be released here.
        // Otherwise a panel that was once beside the counts would keep its old width when stacked.
        _panel->setMinimumWidth(0);
        _panel->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // fitBody() reads this flag to choose between the taller side and the sum, so it has to follow
    // the direction set above.
    _wide = wide;
}
