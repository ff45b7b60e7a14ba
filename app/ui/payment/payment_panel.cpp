/*
 * Draws the checkout panel from the state held by PaymentPanelLogic and turns presses, typing and
 * keys into calls on that object. Its changed signal leads back to refresh(), which throws away
 * the short-lived sections, builds them again from top to bottom and then settles heights, footer
 * and focus. The amount row, the keypad and the capture form are kept between redraws, so a field
 * being typed into survives. A section must therefore be placed during a redraw to stay on screen,
 * and hideUnplaced() runs only after the last placement.
 */
#include "ui/payment/payment_panel.h"

#include "domain/cash/currency_catalog.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/payment/payment_icons.h"
#include "ui/payment/payment_panel_texts.h"

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int gap = 8;
constexpr int shortKeypadHeight = 180;
// From this panel height on, the keypad sits under the scroll area and stretches; at 619 it is
// still one of the scrolled sections, with the fixed short height.
constexpr int tallPanel = 620;
constexpr int keypadKeyHeight = 32;
// Four rows of keys and the three gaps between them: 4 * 32 + 3 * 6 = 146. The 6 is the grid
// spacing set in buildKeypad(), so the two have to change together.
constexpr int smallestKeypad = 4 * keypadKeyHeight + 3 * 6;

const LTextStyle captionStyle{.size = 12.5, .weight = 600, .colour = QColor::fromRgba(LPalette::muted)};

// The parent may be left null when the label goes straight into a layout or into row(), which then
// adopts it. The key becomes the object name.
LTextLabel *label(const QString &text, const LTextStyle &style, QWidget *parent = nullptr,
                  const QString &key = {})
{
    auto *shown = new LTextLabel(text, style, parent);
    shown->setObjectName(key);
    return shown;
}

// Lays the items out from left to right. A null item stands for a stretch, so {title, nullptr,
// button} pushes the button to the far right. The other items are reparented to the new line,
// which owns them from then on.
QWidget *row(QWidget *parent, const QList<QWidget *> &items, int spacing = gap)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items) {
        if (item == nullptr) {
            layout->addStretch(1);
        } else {
            item->setParent(line);
            layout->addWidget(item, 0, Qt::AlignVCenter);
        }
    }
    return line;
}

} // namespace

bool PaymentPanel::amountFieldIsReadOnly(int screenWidth)
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    // The limit is inclusive: a width of 1100 gives a read-only field, 1101 an editable one.
    return screenWidth <= 1100;
#else
    Q_UNUSED(screenWidth);
    return false;
#endif
}

// Builds the frame that stays for the panel's whole life: title, amount due, scroll area, keypad
// slot, missing line and footer. What changes with the payment is left to refresh(). The catalogue
// is held by reference and must outlive the panel.
PaymentPanel::PaymentPanel(PaymentPanelInputs inputs, const CurrencyCatalog &currencies, QWidget *parent)
    : QWidget(parent)
    , _logic(new PaymentPanelLogic(std::move(inputs), this))
    , _currencies(currencies)
    , _amount(new LTextController({}, this))
    , _partial(new LTextController({}, this))
{
    setObjectName(QStringLiteral("cobro"));
    // A method chosen by its key redraws the panel: the keyboard stays in it.
    LFocusHold::markScope(this);
    _logic->setContext(this);
    // The logic decides when to ask; the panel only lends it the dialog. The handler is in place
    // before open() is called.
    _logic->setPrintQuestion([this] { return askPrint(); });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 16);
    root->setSpacing(gap);
    auto *close = new LIconButton({.key = QStringLiteral("dialog-close"),
                                   .icon = {.markup = LControlGlyphs::closeCross()},
                                   .onPressed = [this] { _logic->back(); },
                                   .tooltip = QStringLiteral("Volver al carrito"),
                                   .size = 36});
    LFocusHold::markLeaving(close);
    root->addWidget(
        row(this, {label(QStringLiteral("Cobrar"), {.size = 18, .weight = 700}, this), nullptr, close}));

    auto *due = new QWidget(this);
    // Kept as a member because refresh() puts a new figure under the caption on each redraw.
    _dueBox = new QVBoxLayout(due);
    _dueBox->setContentsMargins(0, 0, 0, 0);
    _dueBox->setSpacing(2);
    _dueCaption = label({}, captionStyle, due);
    _dueBox->addWidget(_dueCaption);
    root->addWidget(due);

    _scroll = new LScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _body = new QWidget(_scroll);
    _sections = new QVBoxLayout(_body);
    _sections->setContentsMargins(0, 0, 0, 0);
    _sections->setSpacing(gap);
    _scroll->setWidget(_body);
    root->addWidget(_scroll, 1);
    // Holds the keypad on a tall panel and is empty otherwise, when it takes no share of the
    // stretch.
    _tallKeypad = new QVBoxLayout;
    root->addLayout(_tallKeypad);

    _missing = label({}, {.size = 13, .weight = 600, .colour = QColor::fromRgb(0xB4, 0x6A, 0x00)}, this,
                     QStringLiteral("cobro-falta"));
    root->addWidget(_missing);
    // Neither footer button has a handler yet; refreshFooter() supplies the handlers, the key
    // hints and the height in the first refresh() below.
    _withoutTicket =
        new SBtn({.key = QStringLiteral("cobrar-sin-imprimir"), .label = QStringLiteral("Sin ticket")}, this);
    _pay = new SBtn(
        {.key = QStringLiteral("cobrar"), .label = QString(), .tone = SBtnTone::green, .expand = true}, this);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(gap);
    footer->addWidget(_withoutTicket);
    footer->addWidget(_pay, 1);
    root->addLayout(footer);

    connect(_logic, &PaymentPanelLogic::changed, this, &PaymentPanel::refresh);
    // The amount field does not exist until cash is first drawn, and it is hidden under other
    // methods, so a request that comes at such a moment is ignored.
    connect(_logic, &PaymentPanelLogic::focusAmountRequested, this, [this] {
        if (_amountField != nullptr && _amountField->isVisible()) {
            _amountField->input()->setFocus();
        }
    });
    // The controls are drawn before open() runs, so whatever it signals meets a panel that is
    // already built.
    qApp->installEventFilter(this);
    refresh();
    _logic->open();
}

PaymentPanel::~PaymentPanel()
{
    // Key presses stop reaching the panel before the logic is closed. The logic itself is a child
    // object and is still alive here; the base destructor deletes it afterwards.
    qApp->removeEventFilter(this);
    _logic->close();
}

// Only passes the inputs on. Nothing is redrawn from here: the panel follows when the logic emits
// changed.
void PaymentPanel::setInputs(PaymentPanelInputs inputs)
{
    _logic->setInputs(std::move(inputs));
}

// Offers each fresh key press to the logic before the focused control gets it. A true result
// swallows the key; false lets it go on, for example as a digit typed into a field.
bool PaymentPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    // A held key counts once for the logic. Its repeats still go to the focused control, so
    // holding a digit or the erase key works in a field while holding Enter does not act again and
    // again.
    if (key->isAutoRepeat()) {
        return false;
    }
    // Exceptions must not travel through Qt's event delivery, so one is logged here and the key
    // counts as handled.
    try {
        return _logic->handleKey(key->key(), key->modifiers());
    } catch (const std::exception &error) {
        qWarning() << "payment panel key:" << error.what();
        return true;
    }
}

// The keypad's place depends on the height and the height of wrapped notes on the width, so a new
// size needs a full redraw.
void PaymentPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

// While the panel is hidden focusNewForm() cannot give the keyboard away and leaves its request
// pending; the redraw on showing carries it out.
void PaymentPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// Gives true for printing, false for "No" and no value when the dialog closes without either
// button, so the caller can tell a refusal from a dismissal.
QCoro::Task<std::optional<bool>> PaymentPanel::askPrint()
{
    const QVariant answer = co_await showLDialogAsync(this, [](LRoute &route) -> QWidget * {
        LRoute *shown = &route;
        auto *no = new LSecondaryButton({.key = QStringLiteral("imprimir-no"),
                                         .label = QStringLiteral("No"),
                                         .onPressed = [shown] { shown->close(false); },
                                         .keyHint = QStringLiteral("Esc")});
        auto *yes = new LPrimaryButton({.key = QStringLiteral("imprimir-si"),
                                        .label = QStringLiteral("Imprimir"),
                                        .onPressed = [shown] { shown->close(true); },
                                        .keyHint = QStringLiteral("Enter"),
                                        .tone = LButtonTone::charge,
                                        .autofocus = true});
        return new LDialog({.key = QStringLiteral("imprimir-ticket"),
                            .title = QStringLiteral("¿Imprimir el ticket?"),
                            .icon = LIcons::printer(),
                            .tone = LTone::blue,
                            .actions = {no, yes},
                            .maxWidth = 560});
    });
    // close(false) still carries a valid value; an invalid one means that no answer was given.
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toBool();
}

// Empties both layouts before a redraw. Deleting a layout item leaves its widget alone, so the
// kept controls survive with their parent; only the widgets listed in _transient are discarded.
// The closing stretch of the previous redraw goes with the items, so stretches do not pile up.
void PaymentPanel::clearSections()
{
    while (QLayoutItem *item = _sections->takeAt(0)) {
        delete item;
    }
    while (QLayoutItem *item = _tallKeypad->takeAt(0)) {
        delete item;
    }
    for (QWidget *section : std::as_const(_transient)) {
        lDiscard(section);
    }
    _transient.clear();
    _placed.clear();
}

// The kept controls are hidden only when this redraw left them out: hiding the field being typed
// into, even for a moment, would take the keyboard focus away from it.
void PaymentPanel::hideUnplaced()
{
    // After a change from cash to card, for example, the amount row and the keypad were not placed
    // and are hidden, while the form stays. Each of the three is null until it is first needed.
    for (QWidget *kept : {_amountRow, _keypad, _form}) {
        if (kept != nullptr && !_placed.contains(kept)) {
            kept->hide();
        }
    }
}

// Adds a section to a layout and records it as placed. The keypad is the control that moves
// between parents: the scrolled body on a short panel, the panel itself on a tall one.
void PaymentPanel::place(QBoxLayout *layout, QWidget *section, QWidget *parent)
{
    // Qt hides a widget when its parent changes, which would also cost it the focus, so a control
    // that is already in the right parent is left there. The show() below is needed after a move
    // and for a kept control hidden by an earlier redraw.
    if (section->parentWidget() != parent) {
        section->setParent(parent);
    }
    layout->addWidget(section);
    _placed.insert(section);
    section->show();
}

// A null section means its builder had nothing to show, so refresh() can pass results on
// unchecked.
void PaymentPanel::addSection(QWidget *section)
{
    if (section == nullptr) {
        return;
    }
    // The three kept controls stay off the discard list; anything else added here lasts until the
    // next redraw.
    if (section != _amountRow && section != _keypad && section != _form) {
        _transient << section;
    }
    place(_sections, section, _body);
}

// Rebuilds the panel from the logic's current state. The order of the addSection() calls is the
// order on screen. Heights are worked out once all sections are in, and the focus moves last.
void PaymentPanel::refresh()
{
    // A redraw asked for while one is running is dropped, so the layouts and the lists of sections
    // are not emptied halfway through.
    if (_refreshing) {
        return;
    }
    _refreshing = true;
    const PaymentPanelTexts texts(*_logic, _currencies);
    const PaymentPanelLogic &logic = *_logic;
    // Painting is held back until the end so that the half-built panel does not flicker.
    setUpdatesEnabled(false);
    clearSections();

    _dueCaption->setText(texts.dueCaption());
    // The figure lives in its own box above the scroll area, outside the sections, so
    // clearSections() does not reach it and the old one is discarded here.
    if (_due != nullptr) {
        lDiscard(_due);
    }
    _due =
        new SMoney({.amount = logic.remaining(), .primary = _currencies.primary(), .size = 34, .weight = 800},
                   _dueCaption->parentWidget());
    _due->setObjectName(QStringLiteral("cobro-total"));
    _dueBox->addWidget(_due);

    addSection(buildTenders());
    if (const std::optional<PanelNotice> summary = texts.creditSummary()) {
        addSection(new SRecommendation(summary->text, summary->alert, PaymentIcons::person()));
    }
    if (const std::optional<QString> over = texts.overLimitNotice()) {
        addSection(new SRecommendation(*over, false, LIcons::warning()));
    }
    addSection(buildMethodGrid());
    if (logic.isCash()) {
        addSection(buildCurrencySwitch());
        addSection(buildSuggestions());
        addSection(buildAmountRow());
    }
    if (logic.error()) {
        auto *error = new SRecommendation(*logic.error(), true, LIcons::bolt());
        error->setObjectName(QStringLiteral("cobro-error"));
        addSection(error);
    }
    if (logic.isCash()) {
        addSection(buildChangeRow());
    } else if (logic.creditWithoutCustomer()) {
        addSection(buildCreditNotice());
        // The focus is asked for once, when the notice appears; later redraws with the same notice
        // do not ask again.
        if (!_noticeShown) {
            // Credit chosen without a customer: Enter goes on to choosing one.
            _noticeShown = true;
            _focusForm = true;
        }
    } else {
        addSection(captureForm());
    }
    if (logic.isCash() || logic.creditWithoutCustomer()) {
        _formMethod.clear();
    }
    // Once the notice is gone the mark is cleared, so the next time credit is chosen without a
    // customer the focus is asked for again.
    if (!logic.creditWithoutCustomer()) {
        _noticeShown = false;
    }
    if (const std::optional<QString> drawer = texts.drawerLine()) {
        addSection(label(*drawer, {.size = 12.5, .colour = QColor::fromRgba(LPalette::secondaryText)},
                         nullptr, QStringLiteral("cobro-cajon")));
    }
    if (logic.isCash()) {
        QWidget *keypad = buildKeypad();
        if (height() >= tallPanel) {
            // Lifts the fixed height that a short panel may have set earlier; otherwise the keypad
            // could not stretch.
            keypad->setMinimumHeight(0);
            keypad->setMaximumHeight(QWIDGETSIZE_MAX);
            place(_tallKeypad, keypad, this);
        } else {
            // With 180 the four rows share 180 - 18 = 162, about 40 each, which is above the
            // smallest key height of 32.
            keypad->setFixedHeight(shortKeypadHeight);
            addSection(keypad);
        }
    }
    // Takes the spare height at the bottom, so the sections stay packed at the top.
    _sections->addStretch(1);
    hideUnplaced();
    const bool tall = logic.isCash() && height() >= tallPanel;
    QVBoxLayout *root = static_cast<QVBoxLayout *>(layout());
    // One of the two takes the spare height: the scroll area on a short panel or without cash, the
    // keypad on a tall panel with cash.
    root->setStretchFactor(_scroll, tall ? 0 : 1);
    root->setStretchFactor(_tallKeypad, tall ? 1 : 0);
    if (tall) {
        // Wrapped notes grow with the width they get, so the height is asked for that width. What
        // does not fit above the smallest keypad and the footer scrolls instead of growing the panel.
        const QMargins margins = layout()->contentsMargins();
        // The width the sections really get: a panel 400 wide with side margins of 16 leaves 368.
        const int width = contentsRect().width() - margins.left() - margins.right();
        const int content = _sections->hasHeightForWidth() ? _sections->totalHeightForWidth(width)
                                                           : _body->sizeHint().height();
        // Height to keep free under the scroll area. With the missing line hidden it is 146 + 3 *
        // 8 + 16 = 186 plus the height of the pay button.
        const int below = smallestKeypad + 3 * gap + SDense::of(this).pay() + margins.bottom()
                          + (_missing->isHidden() ? 0 : _missing->sizeHint().height() + gap);
        // For a panel 700 high, a scroll area starting at 100 and a pay button of 48, below is 234
        // and room is 366. Content of 300 gets exactly 300 and no scroll bar; content of 500 gets
        // 366 and scrolls. The lower bound of 0 keeps the fixed height from going negative.
        const int room = std::max(0, height() - _scroll->y() - below);
        _scroll->setVerticalScrollBarPolicy(content > room ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        _scroll->setFixedHeight(std::min(content, room));
    } else {
        // Undoes the fixed height of the tall arrangement, so the scroll area can take up the
        // space again.
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        _scroll->setMinimumHeight(0);
        _scroll->setMaximumHeight(QWIDGETSIZE_MAX);
    }

    const std::optional<QString> missing = texts.missingLine();
    _missing->setText(missing.value_or(QString()));
    _missing->setVisible(missing.has_value());
    refreshFooter();
    setUpdatesEnabled(true);
    _refreshing = false;
    // Comes after placing and showing, because a control that is not visible cannot be given the
    // focus.
    focusNewForm();
}

// A card, transfer or voucher chosen by its key is typed at once: its first field takes the keyboard.
void PaymentPanel::focusNewForm()
{
    // Under the credit notice the target is the button that picks a customer, which is null when
    // no such button was built; otherwise it is the capture form.
    QWidget *area = _logic->creditWithoutCustomer() ? _pickCustomer.data() : _form;
    // A request that cannot be met yet stays set, and a later redraw tries again.
    if (!_focusForm || area == nullptr || !area->isVisible()) {
        return;
    }
    _focusForm = false;
    // When the keyboard is already somewhere inside the target, the cursor is left where the
    // cashier put it.
    if (QWidget *focused = QApplication::focusWidget();
        focused != nullptr && (focused == area || area->isAncestorOf(focused))) {
        return;
    }
    // In the form the first line edit is taken; the button is focused itself.
    QWidget *first = area == _form ? _form->findChild<QLineEdit *>() : area;
    if (first != nullptr) {
        first->setFocus(Qt::OtherFocusReason);
    }
}

// Gives both buttons a complete new spec on each redraw. Whether the sale can finish is read once,
// so the two always agree; when it cannot, they get an empty handler and a press does nothing.
void PaymentPanel::refreshFooter()
{
    const PaymentPanelTexts texts(*_logic, _currencies);
    const bool able = _logic->canFinish();
    const qreal height = SDense::of(this).pay();
    _withoutTicket->setSpec(
        {.key = QStringLiteral("cobrar-sin-imprimir"),
         .label = QStringLiteral("Sin ticket"),
         .onPressed = able ? std::function<void()>([this] { _logic->finishWithoutPrinting(); })
                           : std::function<void()>(),
         .keyHint = QStringLiteral("F11"),
         .height = height});
    _withoutTicket->setVisible(texts.showsWithoutTicket());
    const MainButton main = texts.mainButton();
    _pay->setSpec(
        {.key = QStringLiteral("cobrar"),
         .label = main.label,
         .onPressed = able ? std::function<void()>([this] { _logic->finish(); }) : std::function<void()>(),
         .tone = SBtnTone::green,
         .keyHint = main.keyHint,
         .height = height,
         .expand = true,
         .fontSize = 15});
}

// Lists the payments already taken, one line each with a button to remove it. With none taken it
// gives null and the section is left out.
QWidget *PaymentPanel::buildTenders()
{
    const std::vector<Payment> &tenders = _logic->tenders();
    if (tenders.empty()) {
        return nullptr;
    }
    const PaymentPanelTexts texts(*_logic, _currencies);
    auto *list = new QWidget;
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (int index = 0; index < static_cast<int>(tenders.size()); ++index) {
        const Payment &tender = tenders.at(static_cast<size_t>(index));
        auto *names = new QWidget;
        auto *nameColumn = new QVBoxLayout(names);
        nameColumn->setContentsMargins(0, 0, 0, 0);
        nameColumn->setSpacing(0);
        nameColumn->addWidget(label(texts.tenderLabel(tender), {.size = 14, .weight = 600}, names));
        if (tender.reference) {
            nameColumn->addWidget(
                label(*tender.reference, {.size = 11.5, .colour = QColor::fromRgba(LPalette::muted)}, names));
        }
        // The handler keeps the position in the list, not the payment. After the first of three is
        // removed the old second becomes index 0, so the lines have to be redrawn whenever the
        // list changes.
        auto *remove = new SBtn({.key = QStringLiteral("quitar-pago-%1").arg(index),
                                 .icon = LControlGlyphs::closeCross(),
                                 .onPressed = [this, index] { _logic->removePayment(index); },
                                 .tone = SBtnTone::quiet,
                                 .height = 28,
                                 .tooltip = QStringLiteral("Quitar pago")});
        QWidget *line =
            row(list,
                {names, nullptr,
                 label(texts.tenderAmount(tender), {.size = 14, .weight = 700, .figures = LFigures::tabular}),
                 remove});
        layout->addWidget(line);
    }
    return list;
}

// Puts the methods in rows of three: index 4, the fifth method, lands in row 1, column 1.
QWidget *PaymentPanel::buildMethodGrid()
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const std::vector<QString> methods = _logic->availableMethods();
    for (int index = 0; index < static_cast<int>(methods.size()); ++index) {
        const QString &key = methods.at(static_cast<size_t>(index));
        // While a foreign currency is chosen no method is highlighted, even though the logic still
        // has one.
        const bool selected = !_logic->foreign() && _logic->method() == key;
        const QString name =
            key == QStringLiteral("transfer") ? QStringLiteral("Transfer.") : checkoutMethodLabel(key);
        auto *button = new SBtn({.key = QStringLiteral("forma-") + key,
                                 .label = name,
                                 .icon = PaymentIcons::method(key),
                                 .onPressed = [this, key] { _logic->selectMethod(key); },
                                 .tone = selected ? SBtnTone::primary : SBtnTone::neutral,
                                 .expand = true},
                                grid);
        layout->addWidget(button, index / 3, index % 3);
    }
    // Equal stretch keeps the columns the same width whatever the length of the labels.
    for (int column = 0; column < 3; ++column) {
        layout->setColumnStretch(column, 1);
    }
    return grid;
}

// Offers pesos and each accepted foreign currency. Without foreign currencies there is nothing to
// choose, so it gives null.
QWidget *PaymentPanel::buildCurrencySwitch()
{
    const std::vector<ForeignTender> &foreign = _logic->inputs().options.foreignTenders;
    if (foreign.empty()) {
        return nullptr;
    }
    const PaymentPanelTexts texts(*_logic, _currencies);
    QList<SSegOption> options{
        {QStringLiteral("MXN"), QStringLiteral("MXN"), std::nullopt, QStringLiteral("moneda-MXN")}};
    for (int index = 0; index < static_cast<int>(foreign.size()); ++index) {
        const QString code = foreign.at(static_cast<size_t>(index)).code;
        options << SSegOption{code, texts.currencyOptionLabel(index), std::nullopt,
                              QStringLiteral("moneda-") + code};
    }
    const QString selected = _logic->foreign() ? _logic->foreign()->code : QStringLiteral("MXN");
    // The value is the code of the option pressed. "MXN" is compared literally, so it has to match
    // the value of the first option above.
    auto *segments = new SSeg(options, selected, [this](const QVariant &value) {
        if (value.toString() == QStringLiteral("MXN")) {
            _logic->selectPrimaryCurrency();
        } else {
            _logic->selectForeign(value.toString());
        }
    });
    segments->setObjectName(QStringLiteral("cobrar-en"));
    return segments;
}

// Builds one button for each suggested amount and ends with the one that combines payments, which
// is there even without suggestions.
QWidget *PaymentPanel::buildSuggestions()
{
    const PaymentPanelTexts texts(*_logic, _currencies);
    QList<QWidget *> buttons;
    for (const SuggestedAmount &amount : texts.suggestedAmounts()) {
        // The amount is copied because the list it comes from is gone by the time the button is
        // pressed.
        const qint64 cents = amount.cents;
        buttons << new SBtn({.key = amount.key,
                             .label = amount.label,
                             .onPressed = [this, cents] { _logic->suggestAmount(cents); },
                             .tone = amount.highlighted ? SBtnTone::primary : SBtnTone::white,
                             .expand = true});
    }
    buttons << new SBtn({.key = QStringLiteral("cobro-agregar"),
                         .label = QStringLiteral("Combinar"),
                         .onPressed = [this] { _logic->combine(); },
                         .tone = SBtnTone::quiet});
    return row(nullptr, buttons, 6);
}

// Builds the row once and afterwards only brings its texts up to date, so the cursor and the focus
// stay in the field from one redraw to the next.
QWidget *PaymentPanel::buildAmountRow()
{
    if (_amountRow == nullptr) {
        _amountRow = new QWidget(_body);
        _amountField = new SField({.controller = _amount,
                                   .fieldKey = QStringLiteral("cobro-importe"),
                                   .hint = QStringLiteral("—"),
                                   .onChanged = [this](const QString &text) { _logic->setAmountText(text); },
                                   .onSubmitted = [this](const QString &) { _logic->enterPressed(); },
                                   .autofocus = true,
                                   .keyboardType = LKeyboardType::decimal,
                                   .fontSize = 20});
        _amountField->input()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Decided when the row is built; a later change of width does not revisit it.
        _amountField->input()->setReadOnly(amountFieldIsReadOnly(SDense::of(this).width()));
        _amountCode = label({}, captionStyle, nullptr);
        QWidget *line = row(_amountRow, {label(QStringLiteral("Con cuánto paga"), captionStyle, nullptr),
                                         _amountField, _amountCode});
        auto *layout = new QVBoxLayout(_amountRow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(line);
    }
    // Amounts set through the logic, by the keypad or a suggestion, reach the field here. When
    // both texts already agree, nothing is written over what is being typed.
    if (_amount->text() != _logic->amountText()) {
        _amount->setText(_logic->amountText());
    }
    // The currency code appears only beside an actual amount; an empty field shows just its hint.
    _amountCode->setText(_logic->amountText().isEmpty()
                             ? QString()
                             : (_logic->foreign() ? _logic->foreign()->code : QStringLiteral("MXN")));
    return _amountRow;
}

// Shows the result of the amount entered: amber when the row is marked short, green otherwise,
// with the breakdown of the change in tags below. Gives null when there is no result to show.
QWidget *PaymentPanel::buildChangeRow()
{
    const PaymentPanelTexts texts(*_logic, _currencies);
    const std::optional<ChangeRow> change = texts.changeRow();
    if (!change) {
        return nullptr;
    }
    auto *result = new QWidget;
    auto *column = new QVBoxLayout(result);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QColor ink = change->short_ ? QColor::fromRgb(0x8A, 0x52, 0x00) : QColor::fromRgb(0x05, 0x5E, 0x3A);
    auto *money =
        new SMoney({.amount = change->amount, .primary = _currencies.primary(), .size = 20, .colour = ink});
    QWidget *line =
        row(nullptr, {label(change->label, {.size = 14, .weight = 700, .colour = ink}), nullptr, money});
    line->setContentsMargins(12, 6, 12, 6);
    auto *sheet =
        new SSheet(line, QMarginsF(0, 0, 0, 0),
                   change->short_ ? QColor::fromRgb(0xFF, 0xF4, 0xDC) : QColor::fromRgb(0xE3, 0xF9, 0xEF));
    sheet->setObjectName(QStringLiteral("cobro-resultado"));
    column->addWidget(sheet);
    const QStringList chips = texts.changeChips();
    if (!chips.isEmpty()) {
        QList<QWidget *> tags;
        for (const QString &chip : chips) {
            tags << new STag(chip, STagTone::green);
        }
        // The closing stretch keeps the tags together on the left.
        tags << nullptr;
        QWidget *breakdown = row(result, tags, 4);
        breakdown->setObjectName(QStringLiteral("cambio-desglose"));
        column->addWidget(breakdown);
    }
    return result;
}

QWidget *PaymentPanel::buildCreditNotice()
{
    auto *notice = new QWidget;
    auto *column = new QVBoxLayout(notice);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap);
    column->addWidget(new SRecommendation(QStringLiteral("Asigna un cliente antes de cobrar a crédito."),
                                          true, PaymentIcons::person()));
    // Forgets the button of the previous redraw first, so without a handler for picking a customer
    // focusNewForm() has no old target left.
    _pickCustomer = nullptr;
    if (_logic->inputs().onPickCustomer) {
        auto *pick = new SBtn({.key = QStringLiteral("cobro-elegir-cliente"),
                               .label = QStringLiteral("Elegir cliente"),
                               .icon = PaymentIcons::person(),
                               .onPressed = [this] { _logic->pickCustomer(); }});
        _pickCustomer = pick;
        column->addWidget(pick, 0, Qt::AlignLeft);
    }
    return notice;
}

// Builds the twelve keys once and returns the same widget afterwards; refresh() decides its place
// and height.
QWidget *PaymentPanel::buildKeypad()
{
    if (_keypad != nullptr) {
        return _keypad;
    }
    _keypad = new QWidget(_body);
    auto *grid = new QGridLayout(_keypad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    // The order fills the grid row by row: "del", at index 11, ends up in row 3, column 2. These
    // texts are also what pressKeypad() receives, so changing one changes the input to the logic.
    const QStringList keys{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                           QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                           QStringLiteral("."), QStringLiteral("0"), QStringLiteral("del")};
    for (int index = 0; index < keys.size(); ++index) {
        const QString &key = keys.at(index);
        const bool erase = key == QStringLiteral("del");
        auto *button = new SBtn({.key = QStringLiteral("tecla-") + key,
                                 .label = erase ? std::nullopt : std::optional<QString>(key),
                                 .icon = erase ? PaymentIcons::backspace() : QString(),
                                 .onPressed = [this, key] { _logic->pressKeypad(key); },
                                 .tone = SBtnTone::white,
                                 .expand = true,
                                 .fontSize = 20},
                                _keypad);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The keypad takes what height is left; on a short window its keys give way first.
        button->setMinimumHeight(keypadKeyHeight);
        grid->addWidget(button, index / 3, index % 3);
    }
    for (int line = 0; line < 4; ++line) {
        grid->setRowStretch(line, 1);
    }
    return _keypad;
}
