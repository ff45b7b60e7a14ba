/*
 * Runs the settings page: a menu of sections beside or above one open pane, with dialogs for the
 * longer edits. Panes and dialog bodies are built afresh from one working copy held by the logic
 * object, so a change is written there first and the widgets are then replaced. Saving passes
 * through the administrator gate, then stores the copy, tells the locale controller and the shell,
 * and rebuilds the pane. A cancelled dialog or a refused switch puts back the values taken before
 * the change. Since the gate and the dialogs are awaited, the screen may be destroyed in the
 * meantime, and the coroutines check for that before touching members again.
 */
#include "ui/settings/settings_screen.h"

#include "data/cashiers/cashier_repository.h"
#include "data/database/failure_message.h"
#include "data/settings/business_settings_repository.h"
#include "l10n/locale_controller.h"
#include "l10n/locale_scope.h"
#include "ui/access/permission_gate.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_form_keys.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/table/l_row.h"
#include "ui/design/table/l_scroll_arrows.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Narrowest width in pixels that puts the menu beside the pane: at 900 the two are stacked, at 901
// they stand side by side.
constexpr int wideFrom = 901;

// One section of the menu: the key names its pill, while the name ends the object name of the
// pane's card, as in "settings-pane-cash". The labels are read as UTF-8 because of accents such as
// the one in "Módulos"; the name and key are read as Latin-1, so keep them ASCII.
struct PaneEntry
{
    SettingsPane pane;
    const char *name;
    const char *spanish;
    const char *english;
    const char *key;
};

// The order here is the order of the pills. A pane left out of this table would have no pill to
// open it, and its card would get no object name.
const PaneEntry paneEntries[] = {
    {SettingsPane::business, "business", "Negocio", "Business", "settings-open-business"},
    {SettingsPane::payments, "payments", "Cobro y divisas", "Cobro y divisas", "settings-open-money"},
    {SettingsPane::cash, "cash", "Reglas de efectivo", "Reglas de efectivo", "settings-open-cash"},
    {SettingsPane::receipt, "receipt", "Ticket", "Ticket", "settings-open-receipt"},
    {SettingsPane::modules, "modules", "Módulos", "Modules", "settings-open-modules"},
    {SettingsPane::intelligence, "intelligence", "Sales Intelligence", "Sales Intelligence",
     "settings-open-si"},
    {SettingsPane::equipment, "equipment", "Equipo", "Equipo", "settings-open-equipment"},
    {SettingsPane::device, "device", "Accesos", "Accesos", "settings-open-about"},
};

// Replaces what a holder shows; the old content goes later, since the change may come from inside it.
// A control that had the focus hands it to its namesake in the new content, so that a section or
// switch chosen from the keyboard leaves the keyboard where it was.
void replaceContent(QWidget *holder, QWidget *content)
{
    // Focus is read before the old widgets are hidden, because hiding a focused widget takes the
    // focus away from it.
    QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus != nullptr && holder->isAncestorOf(focus) && !focus->objectName().isEmpty();
    const QString focusKey = hadFocus ? focus->objectName() : QString();
    // The reason carries the look of the focus across: a control that showed its ring is focused
    // as if by Tab, another as if by mouse.
    const Qt::FocusReason reason =
        hadFocus && LFocusRing::isShownOn(focus) ? Qt::TabFocusReason : Qt::MouseFocusReason;
    // Detaching the old widgets at once takes them out of the layout and out of later findChildren
    // searches, while deleteLater lets a click handler still running inside one of them finish.
    for (QWidget *old : holder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    holder->layout()->addWidget(content);
    // The new content is shown explicitly because a child added to a visible parent is otherwise
    // shown a little later, and a hidden widget can't take the focus yet. In a holder that isn't
    // visible the focus is left alone.
    if (hadFocus && holder->isVisible()) {
        content->show();
        if (auto *namesake = content->findChild<QWidget *>(focusKey);
            namesake != nullptr && namesake->focusPolicy() != Qt::NoFocus) {
            namesake->setFocus(reason);
        }
    }
}

// A box without margins whose child can be swapped while its own place in the outer layout stays.
// It is made without a parent, so the caller must put it in a layout; replaceContent relies on it
// having a layout of its own.
QWidget *holder()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return box;
}

} // namespace

QCoro::Task<bool> actingAdministrator(QPointer<QWidget> place)
{
    // A place already destroyed and a place with no acting cashier both end in a refusal, without
    // a dialog.
    const ActingCashier *acting = place ? ActingCashier::maybeOf(place) : nullptr;
    if (acting == nullptr) {
        co_return false;
    }
    if (acting->cashier().role == CashierRole::owner || acting->cashier().role == CashierRole::admin) {
        co_return true;
    }
    // A cashier's change is kept once an owner or administrator allows it, asked every time.
    CashierRepository &cashiers = acting->repository();
    const LocaleController *locale = LocaleScope::maybeOf(place);
    const bool english = locale != nullptr && locale->locale() == QStringLiteral("en");
    AuthorizationRequest request{
        .message = english ? QStringLiteral("Only an administrator can change the settings.")
                           : QStringLiteral("Sólo un administrador puede cambiar la configuración."),
        .cashierName = acting->cashier().name,
        .permission = CashierPermission::changePrice,
        .askNumber = cashiers.usesPersonNumbers(),
        .authorize = [&cashiers](std::optional<qint64> number, QString pin) {
            return cashiers.authorizeAdministrator(std::move(pin), number);
        }};
    const std::optional<Cashier> allowed =
        co_await AuthorizationDialog::show(place.data(), std::move(request));
    // The place is checked again because it can be destroyed while the PIN is being asked; an
    // approval for a place that is gone counts as no.
    co_return allowed.has_value() && place;
}

// Fills the four stores and leaves the rest at their defaults: no printer, no pages to open, a
// business with a server, and actingAdministrator as the gate. The inputs hold references, so the
// stores must outlive the screen.
SettingsScreenInputs settingsInputsFor(const SettingsStores &stores)
{
    return SettingsScreenInputs{stores.database, stores.settings, stores.currencies, stores.promotions};
}

// The logic is built from the member _inputs, as the parameter has been moved from by then. This
// works because _inputs is declared before _logic in the class; swapping the two declarations
// would break it.
SettingsScreen::SettingsScreen(SettingsScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _logic(_inputs.database, _inputs.settings, _inputs.currencies)
{
    setObjectName(QStringLiteral("settings-screen"));
    // Clicks land here so Esc still goes back, but Tab never stops on a screen that shows no ring.
    setFocusPolicy(Qt::ClickFocus);
    // The language is set before the header, menu and pane are built, since their texts are chosen
    // while building.
    if (const LocaleController *locale = LocaleScope::maybeOf(this)) {
        _logic.setEnglish(locale->locale() == QStringLiteral("en"));
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(new LHeader(
        {.title = _logic.tr(QStringLiteral("Configuración"), QStringLiteral("Settings")), .onBack = [this] {
             if (_inputs.onBack) {
                 _inputs.onBack();
             }
         }}));
    auto *main = new QWidget;
    // A plain QBoxLayout can change direction in place, which resizeEvent uses. It starts stacked
    // to agree with _wide being false.
    auto *across = new QBoxLayout(QBoxLayout::TopToBottom, main);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(16);
    _menu = holder();
    _body = holder();
    auto *scroll = new LScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(_body);
    across->addWidget(_menu);
    across->addWidget(scroll, 1);
    layout->addWidget(main, 1);
    // Both holders must exist by now: rebuildMenu ends in orderTabs, which searches the menu and
    // the body alike.
    rebuildMenu();
    rebuildPane();
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= wideFrom;
    // The menu is rebuilt when the width crosses the limit, not at every resize: going from 800 to
    // 880 does nothing, from 880 to 950 turns the layout and replaces the menu.
    if (wide != _wide) {
        _wide = wide;
        // The menu's parent is the inner widget made in the constructor, whose layout is a
        // QBoxLayout; the unchecked cast depends on that staying so.
        auto *across = static_cast<QBoxLayout *>(_menu->parentWidget()->layout());
        across->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        rebuildMenu();
    }
}

// The printer's page opens over this screen: once it is saved and closed, the row names what it chose.
void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The pointer clears itself when the label is destroyed with its pane, so nothing is written
    // when the row isn't there.
    if (_printerDetail) {
        _printerDetail->setText(printerDetail());
    }
}

void SettingsScreen::keyPressEvent(QKeyEvent *event)
{
    // Without a way back, Escape goes on to the base class like other keys, and from there to the
    // parent.
    if (event->key() == Qt::Key_Escape && _inputs.onBack) {
        _inputs.onBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The pane is set first because both rebuilds read it. This overload hides QWidget::show(), so
// making the screen itself visible needs a call through QWidget or setVisible(true).
void SettingsScreen::show(SettingsPane pane)
{
    _pane = pane;
    rebuildMenu();
    rebuildPane();
}

void SettingsScreen::rebuildMenu()
{
    auto *menu = new QWidget;
    menu->setObjectName(QStringLiteral("settings-menu"));
    QBoxLayout *list = _wide ? static_cast<QBoxLayout *>(new QVBoxLayout(menu)) : new QHBoxLayout(menu);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    for (const PaneEntry &entry : paneEntries) {
        const SettingsPane pane = entry.pane;
        list->addWidget(new LFilterPill(
            {.key = QString::fromLatin1(entry.key),
             .label = _logic.tr(QString::fromUtf8(entry.spanish), QString::fromUtf8(entry.english)),
             .selected = pane == _pane,
             .onTap = [this, pane] { show(pane); }}));
    }
    list->addStretch(1);
    if (_wide) {
        menu->setFixedWidth(220);
        replaceContent(_menu, menu);
    } else {
        // Side by side the sections are wider than a small window: they scroll rather than make
        // the window grow past its screen.
        auto *row = new LArrowScroll(menu, 220, QStringLiteral("settings-menu"));
        replaceContent(_menu, row);
    }
    // Runs after the new menu is in its holder, since orderTabs finds the controls by searching
    // the holders.
    orderTabs();
}

// New content joins the end of the window's focus chain, after the rail and whatever else the
// window holds; Tab must walk the screen as it reads: back, the sections, then the open pane.
void SettingsScreen::orderTabs()
{
    QList<QWidget *> order;
    // Collects the controls that Tab can reach, in the order of the widget tree; those that take
    // focus by click alone are passed over.
    const auto takeFocusable = [&order](QWidget *within) {
        for (QWidget *control : within->findChildren<QWidget *>()) {
            if ((control->focusPolicy() & Qt::TabFocus) != 0) {
                order.append(control);
            }
        }
    };
    if (auto *back = findChild<QWidget *>(QStringLiteral("screen-back"))) {
        order.append(back);
    }
    takeFocusable(_menu);
    takeFocusable(_body);
    // Links neighbours pair by pair: for back, A and B it sets back before A, then A before B.
    // With fewer than two controls there is nothing to link.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void SettingsScreen::receiptTemplateClosed()
{
    try {
        if (const std::optional<BusinessSettings> stored = _inputs.settings.read()) {
            // Just the receipt and its footer are taken from the store, so other unsaved edits in
            // the copy survive. The footer is held twice, in the draft and as the copy's own text,
            // and both must be set to agree.
            SettingsWorkingCopy &copy = _logic.edit();
            copy.draft.profile.receipt = stored->profile.receipt;
            copy.draft.profile.ticketFooter = stored->profile.ticketFooter;
            copy.footer = stored->profile.ticketFooter;
            changed();
        }
    } catch (const std::exception &error) {
        showLToast(this, failureMessageOf(error), LTone::red);
    }
}

void SettingsScreen::changed(bool dialogToo)
{
    rebuildPane();
    // The host is a plain pointer, so editAsync clears it along with the body once the dialog has
    // closed; until then the body function is run again to show the changed copy.
    if (dialogToo && _dialogHost != nullptr && _dialogBody) {
        replaceContent(_dialogHost, _dialogBody());
    }
}

void SettingsScreen::rebuildPane()
{
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *line : paneRows()) {
        column->addWidget(line);
    }
    auto *card = new LCard({.child = rows});
    for (const PaneEntry &entry : paneEntries) {
        if (entry.pane == _pane) {
            card->setObjectName(QStringLiteral("settings-pane-") + QString::fromLatin1(entry.name));
        }
    }
    auto *page = holder();
    page->layout()->addWidget(card);
    // The stretch takes up the spare height, so a short pane keeps its card at the top instead of
    // having it spread over the window.
    static_cast<QVBoxLayout *>(page->layout())->addStretch(1);
    replaceContent(_body, page);
    orderTabs();
}

QList<QWidget *> SettingsScreen::paneRows()
{
    switch (_pane) {
    case SettingsPane::business:
        return businessRows();
    case SettingsPane::payments:
        return paymentRows();
    case SettingsPane::cash:
        return cashRows();
    case SettingsPane::receipt:
        return receiptRows();
    case SettingsPane::modules:
        return moduleRows();
    case SettingsPane::intelligence:
        return intelligenceRows();
    case SettingsPane::equipment:
        return equipmentRows();
    // Leaves the switch for the return below it, so a value outside the listed cases also gets the
    // device rows and the function always returns a list.
    case SettingsPane::device:
        break;
    }
    return deviceRows();
}

QWidget *SettingsScreen::row(const QString &key, const QString &title, const QString &subtitle,
                             QWidget *trailing, std::function<void()> onTap, const QString &subtitleKey)
{
    auto *line = new LRow({.key = key,
                           .title = title,
                           .subtitle = subtitle.isEmpty() ? std::nullopt : std::optional(subtitle),
                           .trailing = trailing,
                           .onTap = std::move(onTap)});
    if (!subtitleKey.isEmpty()) {
        // The detail also carries its own key, for whoever reads it back.
        auto *detail = new QLabel(line);
        detail->setObjectName(subtitleKey);
        detail->setText(subtitle);
        detail->hide();
    }
    return line;
}

QWidget *SettingsScreen::editButton(const QString &key, std::function<void()> action, const QString &label)
{
    return new LSecondaryButton(
        {.key = key,
         .label = label.isEmpty() ? _logic.tr(QStringLiteral("Editar"), QStringLiteral("Edit")) : label,
         .onPressed = std::move(action),
         .compact = true});
}

QWidget *SettingsScreen::readOnlyTag()
{
    return new LTag(QStringLiteral("Solo lectura"), LTone::neutral);
}

// For callers that can't await: the task is dropped and the dialog's work goes on by itself, with
// failures shown as a toast by editAsync.
void SettingsScreen::edit(Dialog dialog)
{
    editAsync(std::move(dialog));
}

// Opens a dialog over the working copy and waits for it to close. The dialog description is taken
// by value so that it lives in the coroutine as long as the wait does.
QCoro::Task<> SettingsScreen::editAsync(Dialog dialog)
{
    QPointer<SettingsScreen> alive{this};
    try {
        // Taken before the dialog can change anything, so that cancelling undoes the edits made in
        // it.
        const SettingsWorkingCopy snapshot = _logic.copy();
        _dialogBody = dialog.body;
        // Named, not a temporary of the awaited call: the compiler would destroy that one twice.
        const LDialogBuilder builder = [this, dialog](LRoute &route) -> QWidget * {
            // The buttons watch the route through a guarded pointer, so a press after the route is
            // gone does nothing.
            QPointer<LRoute> open{&route};
            _dialogHost = holder();
            _dialogHost->layout()->addWidget(_dialogBody());
            std::function<void()> confirm = [open] {
                if (open) {
                    open->close(true);
                }
            };
            QList<QWidget *> actions;
            // A dialog of this kind has one button, which closes with true: the working copy keeps
            // what was changed, and this button stores nothing itself.
            if (dialog.closeOnly) {
                actions.append(new LPrimaryButton({.key = QStringLiteral("settings-close"),
                                                   .label = QStringLiteral("Listo"),
                                                   .onPressed = confirm}));
            } else {
                // Saving doesn't close the dialog directly. pressSave closes it after everything
                // is stored, so a refused PIN or a rejected value leaves the dialog open with its
                // entries.
                confirm = [this, open] { pressSave(open); };
                actions.append(new LSecondaryButton(
                    {.key = QStringLiteral("settings-cancel"),
                     .label = _logic.tr(QStringLiteral("Cancelar"), QStringLiteral("Cancel")),
                     .onPressed = [open] {
                         if (open) {
                             open->close(false);
                         }
                     }}));
                actions.append(
                    new LPrimaryButton({.key = QStringLiteral("settings-save"),
                                        .label = _logic.tr(QStringLiteral("Guardar"), QStringLiteral("Save")),
                                        .onPressed = confirm}));
            }
            auto *frame = new LDialog({.key = dialog.key,
                                       .title = dialog.title,
                                       .subtitle = dialog.subtitle,
                                       .tone = LTone::amber,
                                       .body = {_dialogHost},
                                       .actions = actions,
                                       .scrollable = dialog.scrollable});
            // Enter in the field just typed in confirms, as in every form of the register.
            new LFormKeys(*frame, confirm);
            return frame;
        };
        const QVariant result = co_await showLDialogAsync(this, builder);
        if (!alive) {
            co_return;
        }
        _dialogHost = nullptr;
        _dialogBody = {};
        // An empty result reads as false too, so a dialog closed without an answer is undone like
        // a cancelled one. The host is already cleared here, so changed() rebuilds the pane alone.
        if (!result.toBool()) {
            _logic.edit() = snapshot;
            _logic.edit().logoError.reset();
            changed();
        }
    } catch (const std::exception &error) {
        if (alive) {
            showLToast(this, failureMessageOf(error), LTone::red);
        }
    }
}

QCoro::Task<bool> SettingsScreen::administratorAllows()
{
    const QPointer<QWidget> place{this};
    // The gate is copied into the coroutine because the function held in _inputs would be
    // destroyed with the screen while its answer is still awaited.
    const AdministratorGate gate = _inputs.requireAdmin;
    co_return co_await gate(place);
}

QCoro::Task<> SettingsScreen::pressSave(QPointer<LRoute> route)
{
    const bool stored = co_await save();
    // Only the local route is used after the wait, so the screen needs no check here; the route
    // does, as it may have been closed while the PIN was asked.
    if (stored && route && !route->isClosed()) {
        route->close(true);
    }
}

// Asks the gate first, then stores. On failure the working copy is left as it is: a dialog can go
// on correcting it, and the toggle methods restore their own earlier values.
QCoro::Task<bool> SettingsScreen::save()
{
    QPointer<SettingsScreen> alive{this};
    const bool allowed = co_await administratorAllows();
    if (!alive || !allowed) {
        co_return false;
    }
    if (!_logic.save()) {
        showLToast(this, _logic.problem().value_or(QString()), LTone::red, std::chrono::seconds(6));
        changed();
        co_return false;
    }
    // A copy of the draft, taken after storing, so the locale and the shell receive what was saved
    // even if the working copy changes later.
    const BusinessSettings stored = _logic.copy().draft;
    if (LocaleController *locale = LocaleScope::maybeOf(this)) {
        locale->setBusinessLocale(stored.locale);
    }
    if (_inputs.onSaved) {
        _inputs.onSaved(stored);
    }
    changed();
    // Waits for the next turn of the event loop, so save() returns to its caller before the toast
    // appears. With the screen as context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        showLToast(this,
                   _logic.tr(QStringLiteral("Configuración guardada."), QStringLiteral("Settings saved.")),
                   LTone::green);
    });
    co_return true;
}

// The reference is copied on entry to toggleAsync, which matters because the caller's object may
// be gone before the gate answers.
void SettingsScreen::toggle(const BusinessSettings &changedSettings)
{
    toggleAsync(changedSettings);
}

// Shows the switch in its new position at once and then asks to save. If the PIN dialog is
// cancelled, a switch just turned on goes back to off.
QCoro::Task<> SettingsScreen::toggleAsync(BusinessSettings changedSettings)
{
    QPointer<SettingsScreen> alive{this};
    const BusinessSettings before = _logic.copy().draft;
    _logic.edit().draft = std::move(changedSettings);
    changed();
    const bool stored = co_await save();
    // A false result can also mean the screen was destroyed during the wait, hence the check
    // before the draft is put back.
    if (!stored && alive) {
        _logic.edit().draft = before;
        changed();
    }
}

// Follows the same steps as toggleAsync, but for the cash rules, which sit beside the draft in the
// working copy and so aren't covered by restoring the draft.
QCoro::Task<> SettingsScreen::toggleBlindCut(bool value)
{
    QPointer<SettingsScreen> alive{this};
    const CashRules before = _logic.copy().cashRules;
    _logic.edit().cashRules.blindCut = value;
    changed();
    const bool stored = co_await save();
    if (!stored && alive) {
        _logic.edit().cashRules = before;
        changed();
    }
}
