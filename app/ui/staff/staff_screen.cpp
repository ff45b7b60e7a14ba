/*
 * Shows the people and the cashier permission switches to someone accepted as administrator, and
 * carries out the changes asked for there. The constructor takes a signed-in administrator as
 * _editor; otherwise the first show event asks for a PIN, and rebuild() fills the screen once one
 * is accepted. Taps go through start(), which runs a coroutine detached: it passes ensureEditor(),
 * opens a dialog or writes to the repository, then rebuilds from a new read. The screen can be
 * destroyed while a coroutine waits, so the coroutines hold a QPointer and test it before touching
 * members again.
 */
#include "ui/staff/staff_screen.h"

#include "data/cashiers/cashier_repository.h"
#include "domain/base/user_error.h"
#include "domain/business/cashier_rule.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "l10n/locale_scope.h"
#include "services/detached_task.h"
#include "ui/access/authorization_dialog.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/frames/l_setup.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/staff/cashier_editor.h"
#include "ui/staff/staff_pin_dialog.h"
#include "ui/staff/staff_tile.h"
#include "ui/staff/staff_widgets.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

StaffScreen::StaffScreen(StaffScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _layout(new QVBoxLayout(this))
{
    // The pointer is borrowed and used without further null checks. Q_ASSERT_X is compiled out of
    // release builds, so the caller has to guarantee a repository that outlives the screen and the
    // dialogs it opens.
    Q_ASSERT_X(_inputs.repository != nullptr, "StaffScreen", "the staff screen needs the cashier store");
    setObjectName(QStringLiteral("staff-screen"));
    lHoldKeysOffTheTabChain(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    // An administrator who is already signed in becomes the editor without a PIN. This has to
    // precede rebuild(), which reads _editor to decide whether people are shown at all.
    if (_inputs.signedIn && staff::isAdministrator(*_inputs.signedIn)) {
        _editor = _inputs.signedIn;
    }
    rebuild();
}

// The gate waits for the first show event because its dialog needs a screen to stand over.
// _gateStarted keeps a later hide and show from asking a second time, even after a refusal.
void StaffScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_editor && !_gateStarted) {
        _gateStarted = true;
        start(openGate(), "staff-gate");
    }
}

// Escape is consumed only when there is somewhere to go back to. Otherwise the base class gets it,
// which leaves the key to the parent widgets.
void StaffScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && _inputs.onBack) {
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StaffScreen::back()
{
    if (_inputs.onBack) {
        _inputs.onBack();
    }
}

// Runs a coroutine nobody awaits, so an exception that escapes it ends here: it is logged, and a
// general message is shown if the screen still exists. Rule and user errors that the coroutines
// catch themselves don't reach this handler.
void StaffScreen::start(QCoro::Task<> task, const char *what)
{
    QPointer<StaffScreen> alive{this};
    runDetached(std::move(task), QString::fromLatin1(what),
                [alive](const QString &, const std::exception_ptr &error) {
                    logDetachedFailure(QStringLiteral("staff"), error);
                    if (alive) {
                        alive->showError(alive->_texts.pick("No se pudo completar. Vuelve a intentarlo.",
                                                            "It could not be completed. Try again."));
                    }
                });
}

void StaffScreen::showError(const QString &message)
{
    showLToast(this, message, LTone::red);
}

// Builds a whole new content widget and swaps it for the old one, so no row has to be updated in
// place. It must run after anything that changes _editor, the people or the language, since the
// language too is read again here.
void StaffScreen::rebuild()
{
    _texts = StaffTexts(l10n(this)->localeName() == QLatin1String("es"));
    // Read again at every rebuild: the screen keeps no copy of the people.
    const std::vector<Cashier> people =
        _editor ? _inputs.repository->list(IncludeInactive::yes) : std::vector<Cashier>{};
    // Serves the header's count alone, while the list below also includes deactivated people.
    // Without an editor both vectors stay empty and the subtitle is left out, so not even the
    // number of people shows.
    const std::vector<Cashier> active = _editor ? _inputs.repository->list() : std::vector<Cashier>{};

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    // Both add buttons stand in the header even while there is no editor. A press then asks for
    // the PIN first, because open() begins with ensureEditor(), and the list appears with the
    // rebuild at its end.
    auto *addAdmin = new LSecondaryButton(
        {.key = QStringLiteral("staff-add-admin"),
         .label = QStringLiteral("+ ") + _texts.pick("Administrador", "Administrator"),
         .onPressed = [this] { start(open(std::nullopt, CashierRole::admin), "staff-open"); }});
    auto *addCashier = new LPrimaryButton(
        {.key = QStringLiteral("staff-add"),
         .label = QStringLiteral("+ ") + _texts.pick("Cajero", "Cashier"),
         .onPressed = [this] { start(open(std::nullopt, CashierRole::cashier), "staff-open"); }});
    LHeaderSpec header{.title = _texts.pick("Quién puede usar la caja", "Who can use the register"),
                       .subtitle =
                           _editor ? std::optional<QString>(staff::countLine(active, _texts)) : std::nullopt,
                       .subtitleKey = QStringLiteral("staff-count"),
                       .backLabel = _texts.pick("Volver", "Back"),
                       .actions = {addAdmin, addCashier}};
    if (_inputs.onBack) {
        header.onBack = [this] { back(); };
    }
    column->addWidget(new LHeader(std::move(header), content));
    if (_editor) {
        auto *scroll = new LScrollArea(content);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(buildBody(people));
        column->addWidget(scroll, 1);
    } else {
        column->addStretch(1);
    }
    // The old content goes through deleteLater() because rebuild() can run inside a callback of
    // one of its own widgets: with an editor set, setForAll() reaches this point without
    // suspending, while the pressed switch is still in its handler. Deleting it directly would
    // destroy that switch under its own call.
    if (_content != nullptr) {
        _layout->removeWidget(_content);
        _content->deleteLater();
    }
    _content = content;
    _layout->addWidget(_content);
}

QWidget *StaffScreen::buildBody(const std::vector<Cashier> &people)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    std::optional<QString> ownerName;
    // The owner is looked up in a pass of its own, since the tiles take the name and the owner may
    // stand anywhere in the list. With no owner present, the tiles get an empty optional.
    for (const Cashier &person : people) {
        if (person.role == CashierRole::owner) {
            ownerName = person.name;
            break;
        }
    }
    const std::unique_ptr<AppLocalizations> catalogue = l10n(this);
    // The callbacks capture the person by value: the vector belongs to rebuild() and is gone by
    // the time of a tap. The catalogue can stay a local because a tile reads it in its constructor
    // and keeps no reference to it.
    for (const Cashier &person : people) {
        column->addWidget(new StaffTile(
            person, ownerName, *catalogue, _texts,
            {.onOpen = [this, person] { start(open(person, CashierRole::cashier), "staff-open"); },
             .onChangePin = [this, person] { start(changePin(person), "staff-pin"); },
             .onToggleActive = [this, person] { start(toggleActive(person), "staff-toggle"); }},
            body));
    }
    column->addWidget(buildPermissionCard(people));
    column->addStretch(1);
    auto *note =
        new LNote(_texts.pick("Un administrador puede dar de alta a más. Al dueño, el primero de todos, "
                              "nadie lo da de baja ni le quita permisos.",
                              "An administrator can add more. The owner, the very first one, cannot "
                              "be deactivated or lose permissions."),
                  LTone::amber, LIcons::info(), body);
    note->setObjectName(QStringLiteral("staff-owner-note"));
    column->addWidget(note);
    return body;
}

// Gives one switch per permission, standing for all cashiers at once. Its state is worked out from
// the people passed in, so it is as old as the last rebuild.
QWidget *StaffScreen::buildPermissionCard(const std::vector<Cashier> &people)
{
    const std::unique_ptr<AppLocalizations> catalogue = l10n(this);
    QList<QWidget *> rows;
    for (const CashierPermission permission : cashierPermissions) {
        const PermissionRow row = staff::permissionRow(permission, people, *catalogue, _texts);
        LSwitchRowSpec spec{.key = QStringLiteral("staff-perm-") + cashierPermissionKey(permission),
                            .title = row.name,
                            .subtitle = row.detail,
                            .value = row.state == PermissionState::on,
                            .mixed = row.state == PermissionState::mixed};
        // A row that isn't enabled gets no onChanged, so it shows its state without starting a
        // change.
        if (row.enabled) {
            // A mixed row turns on for everybody.
            const bool next = row.state != PermissionState::on;
            // The value the switch reports is ignored in favour of next, fixed when the row was
            // built: off gives true, mixed gives true, on gives false. The rebuild after the
            // change makes a new row with a new next.
            spec.onChanged = [this, permission, next](bool) {
                start(setForAll(permission, next), "staff-permissions");
            };
        }
        rows.append(new LSwitchRow(std::move(spec)));
    }
    auto *card = new LCard({.title = _texts.pick("Qué puede hacer un cajero", "What a cashier can do"),
                            .subtitle = _texts.pick("Lo que dejes apagado le pide el PIN del administrador "
                                                    "cuando lo intente.",
                                                    "Whatever you leave off asks for the administrator PIN "
                                                    "when they try it."),
                            .child = new LGrid(rows, 8)});
    card->setObjectName(QStringLiteral("staff-permissions"));
    return card;
}

// Answers whether somebody may make changes, asking for an administrator's PIN at most once per
// visit: after a success _editor stays set and later calls return at once. A refusal stores
// nothing, so the next action asks again.
QCoro::Task<bool> StaffScreen::ensureEditor()
{
    if (_editor) {
        co_return true;
    }
    QPointer<StaffScreen> alive{this};
    // Taken as a local so that the authorize callback depends on the repository and not on this
    // screen, which may be gone while the dialog is still open.
    CashierRepository &repository = *_inputs.repository;
    AuthorizationRequest request{
        .message = _texts.pick("Sólo un administrador puede dar de alta o cambiar personal.",
                               "Only an administrator can add or change staff."),
        .cashierName = QString(),
        .permission = CashierPermission::voidSale,
        .askNumber = repository.usesPersonNumbers(),
        .authorize = [&repository](std::optional<qint64> number, QString pin) {
            return repository.authorizeAdministrator(std::move(pin), number);
        }};
    QCoro::Task<std::optional<Cashier>> asking = AuthorizationDialog::show(this, std::move(request));
    const std::optional<Cashier> administrator = co_await std::move(asking);
    // The screen is tested before _editor is written. False therefore means either a refusal or a
    // destroyed screen, and callers who go on to use members after false must tell the two apart.
    if (!alive || !administrator) {
        co_return false;
    }
    _editor = administrator;
    co_return true;
}

QCoro::Task<> StaffScreen::openGate()
{
    QPointer<StaffScreen> alive{this};
    QCoro::Task<bool> gate = ensureEditor();
    const bool passed = co_await std::move(gate);
    // ensureEditor() also answers false when the screen was destroyed, so this test comes before
    // back(), which would otherwise read members of a dead object.
    if (!alive) {
        co_return;
    }
    if (passed) {
        rebuild();
    } else {
        back();
    }
}

// Opens the form for an existing person, or for a new one with the given role when person is
// empty. The parameters are taken by value because the coroutine may continue long after the
// callback that started it has returned.
QCoro::Task<> StaffScreen::open(std::optional<Cashier> person, CashierRole role)
{
    QPointer<StaffScreen> alive{this};
    QCoro::Task<bool> gate = ensureEditor();
    if (!co_await std::move(gate) || !alive) {
        co_return;
    }
    CashierEditorRequest request{.repository = _inputs.repository,
                                 .person = person,
                                 .newRole = role,
                                 .defaultPermissions = staff::sharedPermissions(_inputs.repository->list())};
    QCoro::Task<std::optional<Cashier>> editing = CashierEditor::show(this, std::move(request));
    const std::optional<Cashier> saved = co_await std::move(editing);
    if (!alive) {
        co_return;
    }
    // When people edit their own record, the locale controller gets the saved version first. The
    // rebuild that follows then picks its texts by the new language. After a cancelled form saved
    // is empty and only the rebuild runs.
    if (saved && _inputs.signedIn && saved->id == _inputs.signedIn->id && _inputs.locale != nullptr) {
        _inputs.locale->signIn(*saved);
    }
    rebuild();
}

QCoro::Task<> StaffScreen::toggleActive(Cashier person)
{
    QPointer<StaffScreen> alive{this};
    QCoro::Task<bool> gate = ensureEditor();
    if (!co_await std::move(gate) || !alive) {
        co_return;
    }
    // Only deactivating asks for confirmation; reactivating goes straight to the repository.
    // Declining leaves without a rebuild, as nothing was written.
    if (person.active) {
        LConfirmSpec question = staffDeactivateQuestion(person, _texts);
        QCoro::Task<bool> asking = showLConfirmAsync(this, std::move(question));
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !alive) {
            co_return;
        }
    }
    // The direction comes from the person as the tile showed them, not from a new read, so the
    // repository may refuse it. A refusal still ends in rebuild(), which replaces the outdated
    // row.
    try {
        if (person.active) {
            _inputs.repository->deactivate(person.id);
        } else {
            _inputs.repository->reactivate(person.id);
        }
    } catch (const CashierRuleError &error) {
        // The list was stale (the person became the owner elsewhere): say why nothing changed.
        showError(staff::ruleText(error.rule(), _texts));
    } catch (const UserError &error) {
        showError(error.userMessage());
    }
    rebuild();
}

QCoro::Task<> StaffScreen::changePin(Cashier person)
{
    QPointer<StaffScreen> alive{this};
    QCoro::Task<bool> gate = ensureEditor();
    if (!co_await std::move(gate) || !alive) {
        co_return;
    }
    QCoro::Task<bool> changing = StaffPinDialog::show(this, *_inputs.repository, std::move(person));
    // The answer isn't used: the list is read again whether or not a PIN was stored, which also
    // brings the tile's tag about changing the PIN up to date.
    co_await std::move(changing);
    if (alive) {
        rebuild();
    }
}

QCoro::Task<> StaffScreen::setForAll(CashierPermission permission, bool on)
{
    QPointer<StaffScreen> alive{this};
    QCoro::Task<bool> gate = ensureEditor();
    if (!co_await std::move(gate) || !alive) {
        co_return;
    }
    // The sets are worked out from a new read, not from the people the card was built with, so
    // that permissions changed since then aren't overwritten with old values. They are collected
    // first and handed over in a single call.
    std::vector<std::pair<QString, CashierPermissionSet>> sets;
    for (const Cashier &cashier : staff::gridCashiers(_inputs.repository->list())) {
        sets.emplace_back(cashier.id, staff::withPermission(cashier.permissions, permission, on));
    }
    try {
        _inputs.repository->updatePermissionsOfAll(sets);
    } catch (const CashierRuleError &error) {
        showError(staff::ruleText(error.rule(), _texts));
    } catch (const UserError &error) {
        showError(error.userMessage());
    }
    rebuild();
}
