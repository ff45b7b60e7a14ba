/*
 * Lets the cashier count the primary cash while a shift stays open and stores each count beside
 * the amount expected. Changes in the count reach refresh(), which works out the amount through
 * counted(), shows the difference and lists the shift's earlier counts from the repository.
 * record() saves the count, empties the inputs and builds a new card for the next round. Without
 * an open shift only a notice is shown, and both of these methods return at once.
 */
#include "ui/cash/partial_count_screen.h"

#include "data/currencies/currency_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/base/clock.h"
#include "session/cash_stores.h"
#include "ui/cash/cash_texts.h"
#include "ui/cash/cash_widgets.h"
#include "ui/cash/denomination_grid.h"
#include "ui/cash/open_shift_logic.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/tokens/l_focus_keep.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

// Reads the open shift once and builds the screen from that snapshot. The expected amount is the
// shift's cash total at this moment and is not read again while the screen stands.
PartialCountScreen *PartialCountScreen::forOpenShift(const CashStores &stores, std::function<void()> onLeave,
                                                     QWidget *parent)
{
    const std::optional<Shift> shift = stores.shifts.currentOpen();
    auto repository = std::make_unique<PartialCountRepository>(stores.database);
    PartialCountScreenInput input{stores.currencies.readCurrencies().primary,
                                  shift ? std::optional<QString>(shift->id) : std::nullopt,
                                  shift ? shift->cashTotal : 0,
                                  repository.get(),
                                  &stores.clock,
                                  std::move(onLeave)};
    auto *screen = new PartialCountScreen(std::move(input), parent);
    // The input carries a plain pointer to the repository, and the constructor already queries
    // through it. The local unique_ptr keeps it alive until then, and moving ownership to the
    // screen does not change the address.
    screen->_ownRepository = std::move(repository);
    return screen;
}

PartialCountScreen::PartialCountScreen(PartialCountScreenInput input, QWidget *parent)
    : QWidget(parent)
    , _input(std::move(input))
    , _count(_input.primary, _input.expected)
    , _total(new LTextController(QString(), this))
    , _note(new LTextController(QString(), this))
{
    setObjectName(QStringLiteral("partial-count-screen"));
    lHoldKeysOffTheTabChain(this);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(new LTextLabel(QStringLiteral("Arqueo parcial"), cashText(800, LPalette::ink, 24)));
    titles->addWidget(new LTextLabel(QStringLiteral("Cuenta el cajón sin cerrar el turno. Queda registrado."),
                                     cashText(500, LPalette::muted, 13)));
    header->addLayout(titles, 1);
    header->addWidget(new LSecondaryButton(LSecondaryButtonSpec{.key = QStringLiteral("arqueo-volver"),
                                                                .label = QStringLiteral("Volver"),
                                                                .onPressed = _input.onLeave,
                                                                .keyHint = QStringLiteral("Esc")}),
                      0, Qt::AlignTop);
    column->addLayout(header);
    // Without a shift the count card and the panel are not created. That is why refresh() and
    // record() test the shift id, and resizeEvent() tests _body, before using them.
    if (!_input.shiftId) {
        column->addStretch(1);
        auto *none = cashLine(QStringLiteral("No hay turno abierto: no hay cajón que arquear."),
                              cashText(600, LPalette::muted, 15), QStringLiteral("arqueo-sin-turno"));
        none->setAlignment(Qt::AlignHCenter);
        column->addWidget(none);
        column->addStretch(2);
    } else {
        // A plain QBoxLayout, because resizeEvent() changes its direction as the window gets wider
        // or narrower.
        auto *body = new QBoxLayout(QBoxLayout::LeftToRight);
        _body = body;
        body->setSpacing(16);
        auto *cardHolder = new QWidget;
        // A holder of its own lets record() swap the card without disturbing the panel beside it.
        _cardHolder = new QVBoxLayout(cardHolder);
        _cardHolder->setContentsMargins(0, 0, 0, 0);
        _cardHolder->addWidget(buildCard());
        _cardHolder->addStretch(1);
        body->addWidget(cardHolder, 1);

        auto *panel = new CashBox(LPalette::navy, 0, 14);
        _panel = panel;
        auto *side = panel->column();
        side->setContentsMargins(22, 20, 22, 20);
        side->addWidget(cashLabel(QStringLiteral("Lo que dice la caja"), nullptr, LPalette::secondaryOnDark));
        side->addWidget(new LTextLabel(QStringLiteral("Arqueo en ") + _input.primary.plural.toLower(),
                                       cashText(800, LPalette::surface, 20)));
        side->addWidget(new LTextLabel(
            QStringLiteral("El turno sigue abierto: esto sólo deja constancia de lo que había."),
            cashText(500, LPalette::secondaryOnDark, 12.5)));
        _countedLine = new LTextLabel(QString(), cashText(700, LPalette::surface, 14, true));
        side->addWidget(_countedLine);
        // Written once, since the expected amount is fixed for the life of the screen; the counted
        // line and the difference are filled in by refresh().
        side->addWidget(
            new LTextLabel(QStringLiteral("Debe haber ") + _input.primary.formatWithCode(_input.expected),
                           cashText(600, LPalette::secondaryOnDark, 14, true)));
        _difference =
            cashLine(QString(), cashText(800, LPalette::secondary, 16), QStringLiteral("diferencia"));
        side->addWidget(_difference);
        side->addWidget(new LTextField(LTextFieldSpec{.fieldKey = QStringLiteral("nota-arqueo"),
                                                      .controller = _note,
                                                      .hint = QStringLiteral("Nota (opcional)")}));
        side->addWidget(new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("registrar-arqueo"),
                                                              .label = QStringLiteral("Registrar arqueo"),
                                                              .onPressed = [this] { record(); },
                                                              .tone = LButtonTone::charge,
                                                              .fullWidth = true}));
        _confirmation =
            cashLine(QString(), cashText(700, LPalette::secondary, 13), QStringLiteral("arqueo-registrado"));
        // Hidden until the first count is recorded; after that it stays visible.
        _confirmation->hide();
        side->addWidget(_confirmation);
        _list = new QVBoxLayout;
        side->addLayout(_list);
        side->addStretch(1);
        body->addWidget(panel, 0);
        column->addLayout(body, 1);
        // Needs the counted line, the difference label and the list layout, so it runs once all
        // three exist. It also shows counts recorded before the screen was opened.
        refresh();
    }
    auto *scroll = new LScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

// Builds the input side for one round: grids of bills and coins when the currency can be counted
// by pieces, otherwise one field for the total. counted() makes the same choice, so the two
// conditions must stay alike.
QWidget *PartialCountScreen::buildCard()
{
    auto *card = new CashBox(LPalette::surface, LPalette::line, 14);
    // The round is part of the name, so the card built after a recorded count can be told from the
    // one before it.
    card->setObjectName(QStringLiteral("ronda-%1").arg(_round));
    const auto changed = [this] { refresh(); };
    // The kind is part of the key because a bill and a coin can have the same value.
    const auto keyOf = [](const Denomination &denomination) {
        return QStringLiteral("pieza-%1-%2")
            .arg(denominationKindKey(denomination.kind))
            .arg(denomination.value);
    };
    // Drops the pointers to the previous card's grids, which are cleared away with that card.
    _grids.clear();
    if (_input.primary.canBeCounted()) {
        if (!_input.primary.bills().empty()) {
            card->column()->addWidget(denominationGridHeader(QStringLiteral("Billetes"),
                                                             QStringLiteral("Cuántos hay de cada uno")));
            _grids.push_back(new DenominationGrid(_count, _input.primary.bills(), true, changed, keyOf));
            card->column()->addWidget(_grids.back());
        }
        if (!_input.primary.coins().empty()) {
            card->column()->addWidget(
                denominationGridHeader(QStringLiteral("Monedas"), QStringLiteral("Todas las que circulan")));
            _grids.push_back(new DenominationGrid(_count, _input.primary.coins(), false, changed, keyOf));
            card->column()->addWidget(_grids.back());
        }
    } else {
        card->column()->addWidget(
            new LMoneyField(LMoneyFieldSpec{.fieldKey = QStringLiteral("total-contado"),
                                            .controller = _total,
                                            .label = QStringLiteral("Total contado"),
                                            .prefix = _input.primary.symbol,
                                            .suffix = _input.primary.code,
                                            .hint = QStringLiteral("0.00"),
                                            .onChanged = [this](const QString &) { refresh(); }}));
    }
    return card;
}

// An empty or unreadable total counts as 0. With 50000 expected, an untouched field therefore
// shows a difference of 0 - 50000 = -50000.
qint64 PartialCountScreen::counted() const
{
    if (_input.primary.canBeCounted()) {
        return _count.counted();
    }
    return readTypedCents(_total->text()).value_or(0);
}

void PartialCountScreen::record()
{
    if (!_input.shiftId || !_input.repository) {
        return;
    }
    // A note made only of spaces is trimmed to nothing and stored as no note.
    const QString note = _note->text().trimmed();
    _input.repository->record(PartialCount{*_input.shiftId, _input.clock->now(), _input.expected, counted(),
                                           note.isEmpty() ? std::nullopt : std::optional<QString>(note)});
    // The pieces live in _count, which outlasts the card, so a new card alone would start with the
    // old numbers. This has to follow the save above, which reads them through counted().
    for (const Denomination &denomination : _input.primary.denominations) {
        _count.setPieces(denomination, 0);
    }
    // Raised before buildCard(), which puts it in the new card's name.
    ++_round;
    _total->setText(QString());
    _note->setText(QString());
    clearLayout(_cardHolder);
    _cardHolder->addWidget(buildCard());
    // The stretch was cleared together with the old card and is needed again to keep the new one
    // at the top.
    _cardHolder->addStretch(1);
    _confirmation->setText(QStringLiteral("Arqueo registrado. El turno sigue abierto."));
    _confirmation->show();
    // Runs after the save, so the count just stored is read back and heads the list, and the
    // totals return to their empty state.
    refresh();
}

// Recomputes everything shown in the panel from the current input and the stored rows. It keeps no
// list in memory, so the screen cannot drift from the table.
void PartialCountScreen::refresh()
{
    if (!_input.shiftId) {
        return;
    }
    const qint64 amount = counted();
    _countedLine->setText(QStringLiteral("Contaste ") + _input.primary.formatWithCode(amount));
    // Negative means that cash is missing: 48000 counted against 50000 expected gives -2000 and
    // changes the colour. An exact count and a surplus share the ordinary one.
    const qint64 difference = amount - _input.expected;
    _difference->setText(differenceText(_input.primary, difference));
    _difference->setStyle(cashText(800, difference < 0 ? 0xFFFF8A8A : LPalette::secondary, 16));
    clearLayout(_list);
    const std::vector<PartialCount> counts = _input.repository->ofShift(*_input.shiftId);
    // The old rows are already cleared at this point, so a shift without counts shows no heading
    // either.
    if (counts.empty()) {
        return;
    }
    _list->addWidget(cashLabel(QStringLiteral("Arqueos de este turno"), nullptr, LPalette::secondaryOnDark));
    for (std::size_t index = 0; index < counts.size(); ++index) {
        const PartialCount &count = counts[index];
        // Uses the expected amount stored with that count, not the screen's present one, so an old
        // row keeps the difference it had when it was recorded.
        QString below = differenceText(_input.primary, count.counted - count.expected);
        if (count.note) {
            below += QStringLiteral(" · ") + *count.note;
        }
        // Index 0 is the newest count, so these keys name positions in the list and pass to other
        // counts as new ones are recorded.
        _list->addWidget(
            cashLine(cashHour(count.countedAt.toDateTime().toLocalTime()) + QStringLiteral(" · ")
                         + _input.primary.format(count.counted) + QLatin1Char(' ') + _input.primary.code,
                     cashText(700, LPalette::surface, 13), QStringLiteral("arqueo-%1").arg(index)));
        _list->addWidget(cashLine(below, cashText(500, LPalette::secondaryOnDark, 12),
                                  QStringLiteral("arqueo-detalle-%1").arg(index)));
    }
}

void PartialCountScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // True for the screen without a shift, which has no panel to arrange.
    if (_body == nullptr) {
        return;
    }
    // Side by side from 900 px; below that the count and the panel make one column.
    const bool wide = width() >= 900;
    _body->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        _panel->setFixedWidth(430);
    } else {
        // setFixedWidth() had set both the minimum and the maximum to 430, so both limits have to
        // be lifted for the panel to fill the single column.
        _panel->setMinimumWidth(0);
        _panel->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void PartialCountScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape is taken only when there is somewhere to go; otherwise it goes on to the base class
    // like other keys. The callback may remove this screen, so nothing is touched after it.
    if (event->key() == Qt::Key_Escape && _input.onLeave) {
        _input.onLeave();
        return;
    }
    QWidget::keyPressEvent(event);
}
