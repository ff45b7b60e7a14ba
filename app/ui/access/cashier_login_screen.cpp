/*
 * Draws the sign-in screen and turns keyboard and pad presses into calls on CashierLoginLogic,
 * which holds the typed number, the PIN, the stage and the message. When the logic emits
 * changed(), refresh() discards the card and builds the one that fits the present state, so what a
 * card shows is read from the logic. Focus is lost with the old card, so refresh() notes where it
 * was and placeKeyboard() sets it again. Pull progress takes a shorter path: showPullLine() alters
 * one label in place. Timers drive the clock, the key flash and the poll for the first people.
 */
#include "ui/access/cashier_login_screen.h"

#include "domain/base/clock.h"
#include "services/detached_task.h"
#include "ui/access/first_person_dialog.h"
#include "ui/access/new_pin_dialog.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>

namespace {

using namespace std::chrono_literals;

const LTextStyle headingStyle{.size = 24, .weight = 800};
const LTextStyle bodyStyle{.size = 14, .colour = QColor::fromRgba(LPalette::muted), .lineHeight = 1.45};

// An empty key leaves the label without an object name.
LTextLabel *textLabel(const QString &text, const LTextStyle &style, const QString &key = {})
{
    auto *label = new LTextLabel(text, style);
    label->setMaxLines(0);
    if (!key.isEmpty()) {
        label->setObjectName(key);
    }
    return label;
}

// One box of the number or the PIN: the next one to fill is outlined in blue, all red on an error.
class CodeBox final : public QWidget
{
public:
    // The position only goes into the object name; the border colour is chosen by addBoxes() and
    // stays fixed, as a refresh makes new boxes.
    CodeBox(int position, QColor border)
        : _border(border)
    {
        setObjectName(QStringLiteral("casilla-%1").arg(position));
        setFixedSize(56, 64);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // Takes the digit or dot to show inside the box. The name hides QWidget::show(), so a plain
    // show() without arguments does not compile on a CodeBox; the box appears together with its
    // parent.
    void show(LTextLabel *content)
    {
        content->setAlignment(Qt::AlignHCenter);
        static_cast<QVBoxLayout *>(layout())->addWidget(content, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(_border, 2));
        painter.setBrush(QColor::fromRgba(LPalette::surface));
        // The outline is 2 pixels wide and centred on its path, so the path is inset by 1: a 56 by
        // 64 box draws a 54 by 62 path and no edge is cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }

private:
    QColor _border;
};

// A person of the list: initials on a dark square, the name and the person number.
class PersonTile final : public QWidget
{
public:
    // Name and number are child labels, while the badge with the initials is painted in
    // paintEvent(), so the layout must leave room for it.
    PersonTile(const Cashier &person, std::function<void()> onPick)
        : _initials(initials(person.name))
        , _onPick(std::move(onPick))
    {
        setObjectName(QStringLiteral("persona-") + person.id);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QVBoxLayout(this);
        // The top margin is 44 + 20 = 64. The badge is painted from y = 12 to y = 56, which leaves
        // 8 pixels above the name; change this together with the badge rectangle in paintEvent().
        layout->setContentsMargins(10, badgeSize + 20, 10, 12);
        layout->setSpacing(2);
        auto *name = new LTextLabel(person.name, {.size = 14, .weight = 700});
        name->setMaxLines(1);
        name->setAlignment(Qt::AlignHCenter);
        layout->addWidget(name);
        // Pads to four digits, the way the number is typed: 42 shows as 0042. A longer number is
        // not cut.
        const QString number = person.personNumber
                                   ? QStringLiteral("%1").arg(*person.personNumber, 4, 10, QLatin1Char('0'))
                                   : QStringLiteral("sin número");
        auto *line = new LTextLabel(number, {.size = 12, .colour = QColor::fromRgba(LPalette::muted)});
        line->setAlignment(Qt::AlignHCenter);
        layout->addWidget(line);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(LPalette::line), 1));
        painter.setBrush(QColor::fromRgba(LPalette::surface));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QRectF badge((width() - badgeSize) / 2.0, 12, badgeSize, badgeSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(LPalette::navy));
        painter.drawRoundedRect(badge, 10, 10);
        const LTextStyle style{.size = 16, .weight = 800, .colour = Qt::white};
        painter.setFont(style.font());
        painter.setPen(style.colour);
        painter.drawText(badge, Qt::AlignCenter, _initials);
    }
    // Picking a person can rebuild the card and take this tile out of it while the handler still
    // runs; clearLayout() defers the deletion so that the tile outlives the call.
    void mouseReleaseEvent(QMouseEvent *) override { _onPick(); }

private:
    static constexpr int badgeSize = 44;
    QString _initials;
    std::function<void()> _onPick;
};

// Empties a layout down to its last item, going into nested layouts such as the keypad's grid. The
// loop ends when takeAt(0) returns null, so an empty layout is fine.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the tree at once, so that nothing finds the old card; deleted once its own
            // event (a keypad press that changed the stage) has returned.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner); // the layout is its own item, deleted below
        }
        // takeAt() hands over ownership of the item, and deleting it does not delete the widget it
        // held. Stretches have neither widget nor layout and end here directly.
        delete item;
    }
}

// Uses the same four-digit padding as the tiles: 7 gives "Persona 0007".
QString personLine(const std::optional<qint64> &number)
{
    return number ? QStringLiteral("Persona %1").arg(*number, 4, 10, QLatin1Char('0'))
                  : QStringLiteral("Sin número todavía");
}

} // namespace

CashierLoginScreen::CashierLoginScreen(CashierLoginInputs inputs, const Clock &clock, LTimerFactory timers,
                                       QWidget *parent)
    : QWidget(parent)
    , _clock(clock)
    , _timers(std::move(timers))
{
    // The texts are copied out first, because inputs is moved into the logic below and must not be
    // read after that.
    const QString business = inputs.businessName;
    const QString place = inputs.placeLine;
    const QString shift = inputs.shiftLine.value_or(QStringLiteral("Turno cerrado: se abre al entrar"));
    const std::optional<QString> version = inputs.versionText;
    // The logic is a child of this widget and is deleted with it.
    _logic = new CashierLoginLogic(
        std::move(inputs), clock,
        [this](Cashier cashier) {
            // Runs only when the logic asks for a new PIN, by which time _logic is assigned. The
            // callback is read from the logic's inputs because the constructor's own parameter has
            // been moved from.
            return NewPinDialog::show(this, std::move(cashier), _logic->inputs().changePin);
        },
        this);

    auto *name = new LTextLabel(business, {.size = 30, .weight = 800, .colour = Qt::white});
    name->setMaxLines(2);
    auto *placeLabel =
        new LTextLabel(place, {.size = 14, .colour = QColor::fromRgba(LPalette::secondaryOnDark)});
    _clockLabel = new LTextLabel(QString(), {.size = 44, .weight = 800, .colour = Qt::white});
    _clockLabel->setObjectName(QStringLiteral("login-reloj"));
    _dateLabel =
        new LTextLabel(QString(), {.size = 15, .colour = QColor::fromRgba(LPalette::secondaryOnDark)});
    auto *shiftLabel =
        new LTextLabel(shift, {.size = 13, .colour = QColor::fromRgba(LPalette::secondaryOnDark)});
    shiftLabel->setObjectName(QStringLiteral("login-turno"));

    // This widget and its layout live as long as the screen; refresh() replaces only what is
    // inside them.
    _card = new QWidget;
    _card->setObjectName(QStringLiteral("login-tarjeta"));
    auto *cardLayout = new QVBoxLayout(_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(14);

    // The frame receives the typed keys and passes them to handleKey(), which is why the other
    // methods give it the focus whenever no control of the card should hold it.
    _frame = new LBootFrame({.sideItems = {name, placeLabel, _clockLabel, _dateLabel, shiftLabel},
                             .content = _card,
                             .phoneTitle = business,
                             .versionText = version,
                             .contentWidth = 400,
                             .keyHandler = [this](QKeyEvent *event) { return handleKey(event); }},
                            this);
    _frame->setObjectName(QStringLiteral("login"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);

    // Connected once the card and its layout exist, since both slots work on them.
    connect(_logic, &CashierLoginLogic::changed, this, &CashierLoginScreen::refresh);
    connect(_logic, &CashierLoginLogic::pullProgressChanged, this, &CashierLoginScreen::showPullLine);
    tickClock();
    // Polling starts only when nobody is known at construction. It ends in pollPeople() with the
    // first candidate.
    if (_logic->inputs().candidates().empty()) {
        _pollTimer = _timers(3s, [this] { pollPeople(); });
    }
    // Builds the first card. The screen is not visible yet, so placeKeyboard() does nothing here
    // and showEvent() places the keyboard later.
    refresh();
}

CashierLoginScreen::~CashierLoginScreen() = default;

// Translates a key press into the key names that CashierLoginLogic::press() knows. Returning true
// means the key was used up here; false leaves it to the frame.
bool CashierLoginScreen::handleKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = event->key();
    QString name;
    // Qt's digit key codes are consecutive, so the difference is the digit itself: Key_7 minus
    // Key_0 gives "7".
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        name = QString::number(key - Qt::Key_0);
    } else if (event->text().size() == 1 && event->text().front().isDigit()
               && event->text().front().unicode() < 128) {
        // Reached when the key code is not a digit but the text it produces is. isDigit() also
        // accepts digits of other scripts, so the limit of 128 lets through just "0" to "9".
        name = event->text();
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        name = QStringLiteral("Backspace");
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        name = QStringLiteral("Enter");
    } else if (key == Qt::Key_Escape) {
        name = QStringLiteral("Escape");
    } else {
        return false;
    }
    // Holding Enter or Esc acts once; holding a digit or Backspace repeats.
    if (event->isAutoRepeat() && (name == QLatin1String("Enter") || name == QLatin1String("Escape"))) {
        // The repeat is reported as handled, so that it is dropped here and does not travel on to
        // another handler.
        return true;
    }
    pressKey(name);
    return true;
}

// The common path of typed keys and pad buttons, so both behave alike and light the same pad key.
void CashierLoginScreen::pressKey(const QString &key)
{
    // Must come before press(), which may rebuild the card. With the focus on the frame, refresh()
    // finds no control of the card to restore, and a later Enter reaches handleKey() instead of
    // pressing the pad button that was clicked.
    _frame->setFocus(Qt::OtherFocusReason);
    _logic->press(key);
    flash();
}

void CashierLoginScreen::flash()
{
    // The logic says which key is lit and addKeypad() paints it; this only arranges the end, 120
    // ms later. A press that lights nothing leaves a running timer alone.
    if (_logic->flashed()) {
        _flashTimer = _timers(120ms, [this] { _logic->clearFlash(); });
    }
}

void CashierLoginScreen::pollPeople()
{
    // Still nobody: the next look is armed from here, so the poll goes on every 3 seconds until a
    // candidate appears.
    if (_logic->inputs().candidates().empty()) {
        _pollTimer = _timers(3s, [this] { pollPeople(); });
        return;
    }
    // Somebody has arrived. The poll is dropped before the shell is told, and the refresh then
    // replaces the waiting card with the one for the current stage.
    _pollTimer.reset();
    if (_logic->inputs().onPeopleChanged) {
        _logic->inputs().onPeopleChanged();
    }
    refresh();
}

void CashierLoginScreen::tickClock()
{
    // The clock's time is converted to the machine's local zone before hour, minute and date are
    // read, so the date turns at local midnight.
    const QDateTime now = _clock.now().toDateTime().toLocalTime();
    _clockLabel->setText(clockText(now.time().hour(), now.time().minute()) + QLatin1Char(' ')
                         + ampm(now.time().hour()));
    _dateLabel->setText(dateText(now.date().dayOfWeek(), now.date().day(), now.date().month()));
    // Arms the next tick. The label shows minutes only, so a tick every 20 seconds leaves it at
    // most about 20 seconds behind.
    _clockTimer = _timers(20s, [this] { tickClock(); });
}

// Rebuilds the whole card from the logic's state. The order matters: the focus is read first, then
// the old card goes, the new one is built, and the keyboard is placed last.
void CashierLoginScreen::refresh()
{
    auto *card = static_cast<QVBoxLayout *>(_card->layout());
    // The card is made anew: where the keyboard was on this screen, it is placed again after.
    QWidget *focus = QApplication::focusWidget();
    // A focus held outside this screen, for instance by another window, is left where it is; the
    // keyboard is placed only if it was here or nowhere.
    const bool keysHere = focus == nullptr || isAncestorOf(focus);
    const bool inCard = focus != nullptr && _card->isAncestorOf(focus);
    // Only the object name is kept, since the widget itself is about to leave the card. The new
    // card may hold a control of the same name.
    const QString focusKey = inCard ? focus->objectName() : QString();
    const bool ringed = inCard && LFocusRing::isShownOn(focus);
    // The old card leaves the tree now and is deleted later: showing its line would make it a window.
    _pullLabel = nullptr;
    clearLayout(card);
    // Having no candidates outranks the stage: the waiting card shows whatever stage the logic is
    // in.
    _waiting = _logic->inputs().candidates().empty();
    if (_waiting) {
        buildEmptyCard(card);
    } else if (_logic->stage() == LoginStage::people) {
        buildPeopleCard(card);
    } else if (_logic->stage() == LoginStage::number) {
        buildNumberCard(card);
    } else {
        buildPinCard(card);
    }
    // Takes up the spare height so that the content stays at the top. clearLayout() removes it
    // again, so stretches do not pile up.
    card->addStretch();
    if (keysHere) {
        placeKeyboard(focusKey, ringed);
    }
}

void CashierLoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *focus = QApplication::focusWidget();
    // Focus already held by some other control is respected. The frame counts as unplaced, because
    // on the waiting card the button should hold the keyboard instead.
    if (focus == nullptr || focus == _frame) {
        placeKeyboard({}, false);
    }
}

// The waiting card has nothing to type into: its sync button holds the keyboard (the first person's
// link without a server), ringed, so the screen shows what Enter does. Every other card takes its keys
// through the frame, never through a key of the pad that Enter would press. A control of the old card chosen
// by Tab keeps the keyboard in its namesake.
void CashierLoginScreen::placeKeyboard(const QString &key, bool ringed)
{
    // A refresh while hidden needs no focus; showEvent() does this once the screen appears.
    if (!isVisible()) {
        return;
    }
    const auto canTake = [](const QWidget *control) {
        return control != nullptr && control->isEnabled() && control->focusPolicy() != Qt::NoFocus;
    };
    QWidget *target = nullptr;
    // The reason carries the ring over to the new control: one that was ringed gets the Tab
    // reason, one that was not gets the mouse reason.
    Qt::FocusReason reason = ringed ? Qt::TabFocusReason : Qt::MouseFocusReason;
    if (!key.isEmpty()) {
        // Gives null when the new card has no control of that name, as after a change of stage;
        // the checks below then fall back to the waiting card's button or to the frame.
        target = _card->findChild<QWidget *>(key);
    }
    if (!canTake(target) && _waiting) {
        // Without a server nobody comes down: what works is typing in the first person.
        target = _card->findChild<QWidget *>(_logic->inputs().onSync ? QStringLiteral("login-sincronizar")
                                                                     : QStringLiteral("login-alta-aqui"));
        reason = Qt::OtherFocusReason;
    }
    if (!canTake(target)) {
        _frame->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Qt shows a widget just added to a visible parent's layout through a queued call, so the
    // target can still be hidden at this point. It has to be brought up before it is given the
    // focus.
    lShowPendingUpTo(target, this);
    target->setFocus(reason);
}

void CashierLoginScreen::buildEmptyCard(QVBoxLayout *card)
{
    // Without a server nobody is on the way: the card says what the register is waiting for.
    const bool hasServer = static_cast<bool>(_logic->inputs().onSync);
    card->addWidget(textLabel(hasServer ? QStringLiteral("Estamos trayendo a tu equipo")
                                        : QStringLiteral("Aún no hay nadie dado de alta"),
                              headingStyle, QStringLiteral("login-espera-titulo")));
    card->addWidget(textLabel(
        hasServer ? QStringLiteral("Las personas se dan de alta en el panel y bajan solas a esta caja. "
                                   "El dueño entra con su número y el PIN que escogió al crear la cuenta.")
                  : QStringLiteral("En esta caja las personas se dan de alta aquí. La primera es el dueño: "
                                   "escribe su nombre y escoge su PIN."),
        bodyStyle, QStringLiteral("login-espera-texto")));
    // The label is made even when no pull is running, so that progress arriving later has a line
    // to write to without a rebuild of the card.
    _pullLabel = textLabel({},
                           {.size = 14,
                            .weight = 700,
                            .colour = QColor::fromRgba(LPalette::accent),
                            .figures = LFigures::tabular},
                           QStringLiteral("login-descarga"));
    card->addWidget(_pullLabel);
    // Fills the line at once from a pull already under way, as a rebuild in the middle of one
    // would otherwise show it blank until the next progress signal.
    showPullLine();
    const bool syncing = _logic->isSyncing();
    LBootButtonSpec sync{.key = QStringLiteral("login-sincronizar"),
                         .label =
                             syncing ? QStringLiteral("Sincronizando…") : QStringLiteral("Sincronizar ahora"),
                         .tone = LBootButtonTone::primary,
                         .height = 48};
    // During a sync the button has no handler, so pressing it again cannot ask for a second one.
    if (!syncing) {
        sync.onPressed = [this] { _logic->sync(); };
    }
    card->addWidget(new LBootButton(std::move(sync)));
    if (_logic->syncAnswer()) {
        auto *answer =
            textLabel(*_logic->syncAnswer(), {.size = 14, .colour = QColor::fromRgba(LPalette::muted)},
                      QStringLiteral("login-mensaje"));
        answer->setAlignment(Qt::AlignHCenter);
        card->addWidget(answer);
    }
    card->addWidget(new LBootButton({.key = QStringLiteral("login-alta-aqui"),
                                     .label = QStringLiteral("¿Sin internet? Da de alta aquí"),
                                     .onPressed = [this] { openFirstPerson(); },
                                     .tone = LBootButtonTone::link}));
}

// Called while the waiting card is built and on each progress signal. On the other cards the
// pointer is null and the signal has no effect.
void CashierLoginScreen::showPullLine()
{
    if (!_pullLabel) {
        return;
    }
    const std::optional<QString> line = _logic->pullLine();
    _pullLabel->setText(line.value_or(QString()));
    // The line is hidden, not just emptied, when no pull is running.
    _pullLabel->setVisible(line.has_value());
    const std::optional<PullProgress> &progress = _logic->pullProgress();
    if (progress && progress->catalogueIndexes && isVisible()) {
        // The catalogue's index build holds the thread while it reports its progress: the line is
        // laid out and painted now, not at a turn of the event loop that comes only after it.
        if (QLayout *layout = window()->layout()) {
            layout->activate();
        }
        // repaint() paints before it returns, whereas update() would wait for the event loop,
        // which is blocked during the index build.
        _pullLabel->repaint();
    }
}

void CashierLoginScreen::openFirstPerson()
{
    // The button's handler cannot await, so the coroutine runs detached under a name.
    runDetached(createFirstPerson(), QStringLiteral("first-person"));
}

QCoro::Task<> CashierLoginScreen::createFirstPerson()
{
    // The screen may be destroyed while the dialog is open. This pointer lives in the coroutine's
    // frame and turns null in that case.
    QPointer<CashierLoginScreen> alive{this};
    // Without a server nobody's record goes up: it stays here and the person signs in by PIN.
    const PersonRecordHome home =
        _logic->inputs().onSync ? PersonRecordHome::panel : PersonRecordHome::thisRegister;
    QCoro::Task<std::optional<Cashier>> dialog =
        FirstPersonDialog::show(this, _logic->inputs().onCreateFirst, home);
    const std::optional<Cashier> created = co_await std::move(dialog);
    // The check of alive must stay ahead of _logic, because the members are gone when the screen
    // is. An empty result means that nobody was created. The new person goes straight to
    // onSignedIn, without passing the number and PIN stages.
    if (created && alive && _logic->inputs().onSignedIn) {
        _logic->inputs().onSignedIn(*created);
    }
}

void CashierLoginScreen::buildNumberCard(QVBoxLayout *card)
{
    card->addWidget(textLabel(QStringLiteral("¿Quién atiende?"), headingStyle));
    card->addWidget(textLabel(QStringLiteral("Teclea tu número de persona."), bodyStyle));
    addBoxes(card, QStringLiteral("numero-persona"), _logic->number(), false);
    // The hint shows for one to three digits: "04" brings it up, while an empty or complete number
    // shows none. An error message takes its place in addMessage().
    const int typed = static_cast<int>(_logic->number().size());
    addMessage(card, typed > 0 && typed < 4
                         ? std::optional<QString>(QStringLiteral("Son cuatro dígitos, con todo y los ceros."))
                         : std::nullopt);
    addKeypad(card);
    card->addWidget(new LBootButton({.key = QStringLiteral("no-se-mi-numero"),
                                     .label = QStringLiteral("No sé mi número"),
                                     .onPressed = [this] { _logic->showPeople(); },
                                     .tone = LBootButtonTone::link}));
}

void CashierLoginScreen::buildPeopleCard(QVBoxLayout *card)
{
    card->addWidget(textLabel(QStringLiteral("¿Quién eres?"), headingStyle));
    card->addWidget(textLabel(QStringLiteral("Toca tu nombre. Tu número aparece debajo: apréndetelo para la "
                                             "próxima."),
                              bodyStyle));
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    // The number of columns is decided from the card's width at the moment of building: 400 gives
    // three, 340 gives two.
    const int columns = _card->width() >= 360 ? 3 : 2;
    int index = 0;
    for (const Cashier &person : _logic->inputs().candidates()) {
        // Tiles fill row by row: with three columns, index 4 lands in row 1, column 1, counted
        // from 0. The handler holds its own copy of the person, since the list from candidates()
        // lasts only for this loop.
        grid->addWidget(new PersonTile(person,
                                       [this, person] {
                                           _logic->pick(person);
                                           // The list had to be clicked, so the keyboard is handed
                                           // back to the frame and the PIN can be typed straight
                                           // away.
                                           _frame->setFocus(Qt::OtherFocusReason);
                                       }),
                        index / columns, index % columns);
        ++index;
    }
    card->addLayout(grid);
    card->addWidget(new LBootButton({.key = QStringLiteral("volver-a-mi-numero"),
                                     .label = QStringLiteral("Volver a mi número"),
                                     .onPressed = [this] { _logic->backToNumber(); },
                                     .tone = LBootButtonTone::link,
                                     .icon = LIcons::chevronLeft()}));
}

void CashierLoginScreen::buildPinCard(QVBoxLayout *card)
{
    // A person picked from the list goes before the one found by the typed number. Both can be
    // missing.
    const std::optional<Cashier> person = _logic->picked() ? _logic->picked() : _logic->numberedPerson();
    // When people sign in by PIN alone and nobody was picked, there is no person to show before
    // the PIN is checked, so this block is left out.
    if (_logic->byNumber() || _logic->picked()) {
        auto *personCard = new QWidget;
        personCard->setObjectName(QStringLiteral("login-persona"));
        auto *row = new QHBoxLayout(personCard);
        row->setContentsMargins(0, 0, 0, 0);
        // A number that matches no candidate still gets a heading, made from the typed digits:
        // "Persona 0042".
        const QString name = person ? person->name : QStringLiteral("Persona ") + _logic->number();
        auto *badge = new LTextLabel(
            initials(name), {.size = 18, .weight = 800, .colour = QColor::fromRgba(LPalette::accent)});
        row->addWidget(badge);
        auto *column = new QVBoxLayout;
        if (_logic->isEntering()) {
            // Relies on the logic having set entered() whenever isEntering() is true. Only the
            // first word is used, so "Ana López" is greeted as "¡Hola, Ana!"; value(0) gives an
            // empty string for a blank name where indexing would be out of range.
            const QString first =
                _logic->entered()->name.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
            column->addWidget(textLabel(QStringLiteral("¡Hola, ") + first + QStringLiteral("!"),
                                        {.size = 16, .weight = 800}));
            column->addWidget(textLabel(QStringLiteral("Abriendo tu turno…"), bodyStyle));
        } else {
            column->addWidget(textLabel(name, {.size = 16, .weight = 800}));
            column->addWidget(textLabel(personLine(person ? person->personNumber : std::nullopt), bodyStyle));
        }
        row->addLayout(column, 1);
        // Changing the person makes sense only where a number was asked for, and not once the
        // person has been accepted.
        if (_logic->byNumber() && !_logic->isEntering()) {
            row->addWidget(new LBootButton(
                {.key = QStringLiteral("otra-persona"),
                 .label = QStringLiteral("Cambiar"),
                 .onPressed = [this] { _logic->backToNumber(); },
                 .keyHint = lBootWide(this) ? std::optional<QString>(QStringLiteral("Esc")) : std::nullopt}));
        }
        card->addWidget(personCard);
    }
    card->addWidget(textLabel(QStringLiteral("Tu PIN"), headingStyle));
    card->addWidget(textLabel(_logic->byNumber() ? QStringLiteral("Cuatro dígitos.")
                                                 : QStringLiteral("Captura tu PIN para empezar."),
                              bodyStyle));
    addBoxes(card, QStringLiteral("pin-casillas"), _logic->pin(), true);
    // No hint here: the line carries text only when the logic has an error to report.
    addMessage(card, std::nullopt);
    addKeypad(card);
}

// Draws the four boxes for both the number and the PIN. It expects at most four characters in
// typed; further ones would not be shown.
void CashierLoginScreen::addBoxes(QVBoxLayout *card, const QString &key, const QString &typed, bool masked)
{
    auto *boxes = new QWidget;
    boxes->setObjectName(key);
    auto *row = new QHBoxLayout(boxes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch();
    const bool error = _logic->message().has_value();
    for (int position = 0; position < 4; ++position) {
        // An error colours all four boxes and outranks the mark for the next digit. With "12"
        // typed and no error, box 2 is blue and the rest are plain; with four digits typed no
        // position matches and none is blue.
        const QColor border = QColor::fromRgba(error                      ? LPalette::danger
                                               : position == typed.size() ? LPalette::accent
                                                                          : LPalette::uncheckedBorder);
        auto *box = new CodeBox(position, border);
        if (position < typed.size()) {
            // With masked set, the label receives a dot in place of the digit, so the PIN's digits
            // do not enter the widget tree.
            auto *content = new LTextLabel(masked ? QStringLiteral("•") : typed.mid(position, 1),
                                           {.size = 30, .weight = 800, .figures = LFigures::tabular});
            if (masked) {
                content->setObjectName(QStringLiteral("punto-pin"));
            }
            box->show(content);
        }
        row->addWidget(box);
    }
    row->addStretch();
    card->addWidget(boxes);
}

// The line is added even when it is empty. The error comes first, then the hint, then an empty
// text.
void CashierLoginScreen::addMessage(QVBoxLayout *card, const std::optional<QString> &hint)
{
    const std::optional<QString> &error = _logic->message();
    auto *line = new LTextLabel(error.value_or(hint.value_or(QString())),
                                {.size = 14,
                                 .weight = error ? 600 : 400,
                                 .colour = QColor::fromRgba(error ? LPalette::danger : LPalette::muted)});
    line->setObjectName(QStringLiteral("login-mensaje"));
    line->setMaxLines(2);
    line->setAlignment(Qt::AlignHCenter);
    card->addWidget(line);
}

void CashierLoginScreen::addKeypad(QVBoxLayout *card)
{
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    // These are the names that press() understands, listed in the order they appear on the pad;
    // the visible labels are derived from them below.
    const QStringList keys{QStringLiteral("1"),         QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("4"),         QStringLiteral("5"), QStringLiteral("6"),
                           QStringLiteral("7"),         QStringLiteral("8"), QStringLiteral("9"),
                           QStringLiteral("Backspace"), QStringLiteral("0"), QStringLiteral("Enter")};
    for (int index = 0; index < keys.size(); ++index) {
        const QString &key = keys.at(index);
        QString label = key;
        if (key == QLatin1String("Backspace")) {
            label = QStringLiteral("Borrar");
        } else if (key == QLatin1String("Enter")) {
            label = QStringLiteral("Entrar →");
        }
        // The handler captures the key by value because the list ends with this method. The button
        // whose key was just pressed is drawn in the primary tone until clearFlash() is called.
        auto *button = new LBootButton(
            {.key = QStringLiteral("tecla-") + key,
             .label = label,
             .onPressed = [this, key] { pressKey(key); },
             .tone = _logic->flashed() == key ? LBootButtonTone::primary : LBootButtonTone::plain,
             .height = 52});
        // The accessible name leaves out the arrow, which is only decoration.
        button->setAccessibleName(label == QLatin1String("Entrar →") ? QStringLiteral("Entrar") : label);
        grid->addWidget(button, index / 3, index % 3);
    }
    card->addLayout(grid);
    // The typing help is shown only in the wide arrangement. It names Esc where that key leads
    // back to another person, at the PIN stage of a sign-in by number, and Enter elsewhere.
    if (lBootWide(this)) {
        const bool changePerson = _logic->stage() == LoginStage::pin && _logic->byNumber();
        card->addWidget(textLabel(
            QStringLiteral("Puedes teclear · ⌫ Borra · ")
                + (changePerson ? QStringLiteral("Esc Cambiar persona") : QStringLiteral("Enter Continuar")),
            {.size = 12, .colour = QColor::fromRgba(LPalette::muted)}, QStringLiteral("login-teclas")));
    }
}
