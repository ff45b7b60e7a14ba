/*
 * Runs the dialog that creates a person or edits one, from opening it to handing back the record.
 * show() opens a route whose builder makes the editor a child of that route and calls build() to
 * lay out the form. Role, permissions and language changes go into members, from which refresh()
 * redraws the buttons and switches; names and PIN stay in their text controllers until store()
 * reads them. save() starts store() as a detached coroutine, while toggleActive() leads to
 * applyActiveChange(). Both paths end in finish(), which sets the result before it closes the
 * route.
 */
#include "ui/staff/cashier_editor.h"

#include "data/cashiers/cashier_repository.h"
#include "domain/base/user_error.h"
#include "domain/business/cashier_rule.h"
#include "l10n/app_localizations.h"
#include "l10n/domain_labels.h"
#include "l10n/locale_scope.h"
#include "services/detached_task.h"
#include "ui/access/person_pin_fields.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_setup.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_form_keys.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/staff/staff_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QString roleKeyName(CashierRole role)
{
    return QStringLiteral("staff-role-") + cashierRoleKey(role);
}

// A section of the form under its upper-case caption.
QVBoxLayout *captionedSection(QWidget *section, const QString &caption)
{
    // The layout belongs to the section it is built on; it is returned so the caller can add its
    // own widgets below the caption.
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new LLabel(caption));
    return layout;
}

} // namespace

// The editor is a child of the route, and the text controllers are children of the editor, so all
// of them go when the route does. The members below are filled from _request, not from the
// parameter, which has been moved from by then.
CashierEditor::CashierEditor(CashierEditorRequest request, LRoute &route, std::optional<Cashier> &result)
    : QObject(&route)
    , _request(std::move(request))
    , _route(&route)
    , _result(result)
    , _role(_request.person ? _request.person->role : _request.newRole)
    , _permissions(_request.person ? _request.person->permissions : _request.defaultPermissions)
    , _locale(_request.person ? _request.person->locale : std::nullopt)
    , _givenNames(new LTextController({}, this))
    , _surnames(new LTextController({}, this))
    , _pin(new LTextController({}, this))
{
    if (_request.person) {
        // A record without separate given names shows its whole name here. Someone stored only as
        // "Ana" opens with "Ana" in this field and empty surnames. The PIN field is left empty, so
        // nothing of the current PIN appears.
        _givenNames->setText(_request.person->givenNames.value_or(_request.person->name));
        _surnames->setText(_request.person->surnames.value_or(QString()));
    }
}

QCoro::Task<std::optional<Cashier>> CashierEditor::show(QWidget *context, CashierEditorRequest request)
{
    // Lives in this coroutine's frame, and the editor writes to it by reference. That holds
    // because the frame stays suspended until the dialog has closed.
    std::optional<Cashier> result;
    // Built in statements of their own: g++ 12 may destroy twice an argument made inside an awaited
    // expression.
    LDialogBuilder builder = [&request, &result](LRoute &route) -> QWidget * {
        // No delete is needed: the route is the parent. The request is moved out here, so the
        // builder can serve for one opening only.
        auto *editor = new CashierEditor(std::move(request), route, result);
        return editor->build(&route);
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder), false);
    const QVariant closed = co_await std::move(shown);
    // finish() closes the route with a value, so a valid answer means that result was filled.
    // Closing without a value gives the caller none, even when fields had been changed.
    co_return closed.isValid() ? result : std::nullopt;
}

QWidget *CashierEditor::build(QWidget *context)
{
    // Must come before any text is picked: the sections built below and the failure messages all
    // read _texts.
    _texts = StaffTexts(l10n(context)->localeName() == QLatin1String("es"));
    auto *names = new QWidget(context);
    auto *namesLayout = new QHBoxLayout(names);
    namesLayout->setContentsMargins(0, 0, 0, 0);
    namesLayout->setSpacing(12);
    namesLayout->addWidget(new LTextField({.fieldKey = QStringLiteral("staff-name"),
                                           .controller = _givenNames,
                                           .label = _texts.pick("Nombres", "Given names"),
                                           .autofocus = !_request.person}));
    namesLayout->addWidget(new LTextField({.fieldKey = QStringLiteral("staff-surnames"),
                                           .controller = _surnames,
                                           .label = _texts.pick("Apellidos", "Surnames")}));

    const QString pinLabel = _texts.pick("PIN de 4 dígitos", "4-digit PIN");
    // When editing, the label reads "Change PIN (4-digit PIN)", since leaving the field empty
    // keeps the PIN as it is. For a new person it is just "4-digit PIN".
    auto *pin =
        new LTextField({.fieldKey = QStringLiteral("staff-pin"),
                        .controller = _pin,
                        .label = _request.person ? _texts.pick("Cambiar PIN", "Change PIN")
                                                       + QStringLiteral(" (") + pinLabel + QStringLiteral(")")
                                                 : pinLabel,
                        .onSubmitted = [this](const QString &) { save(); },
                        .keyboardType = LKeyboardType::number,
                        .inputFilters = {fourDigitFilter()},
                        .obscured = true});

    // Kept in a member because showFailure() writes to it later; it has to exist before the body
    // below is put together.
    _failure = staffErrorBox(context);
    QList<QWidget *> body{names,
                          pin,
                          buildRole(context),
                          buildPermissions(context),
                          buildLocale(context),
                          staffErrorBlock(_failure)};
    // Only someone already stored can be deactivated or brought back, and the owner gets no such
    // button. Its label and danger tone follow the state the person had when the dialog opened.
    if (_request.person && !isOwner()) {
        const bool active = _request.person->active;
        body.append(new LSecondaryButton({.key = QStringLiteral("staff-deactivate"),
                                          .label = active ? _texts.pick("Dar de baja", "Deactivate")
                                                          : _texts.pick("Reactivar", "Reactivate"),
                                          .onPressed = [this] { toggleActive(); },
                                          .danger = active}));
    }
    // canConfirm reads _saving at the time it is called, so whoever changes that flag has to call
    // refresh(), which has the footer refreshed.
    auto *dialog =
        new LDialog({.key = QStringLiteral("staff-editor"),
                     .title = staff::editorTitle(_request.person, _role, _texts),
                     .icon = LIcons::lock(),
                     .tone = LTone::blue,
                     .body = body,
                     .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("staff-save"),
                                                           .confirmLabel = _texts.pick("Guardar", "Save"),
                                                           .onConfirm = [this] { save(); },
                                                           .cancelKey = QStringLiteral("staff-cancel"),
                                                           .cancelLabel = _texts.pick("Cancelar", "Cancel"),
                                                           .confirmHint = QStringLiteral("F12"),
                                                           .canConfirm = [this] { return !_saving; }},
                     .maxWidth = 620});
    // One more way into save(), besides the footer button and submitting the PIN field. The
    // _saving test there covers all three.
    new LFormKeys(*dialog, [this] { save(); });
    _dialog = dialog;
    // The role buttons and permission rows were created with empty specs and get their keys,
    // labels and callbacks here. It has to follow buildPermissions(), because refresh() uses
    // _permissionSection without a null test.
    refresh();
    return dialog;
}

QWidget *CashierEditor::buildRole(QWidget *parent)
{
    auto *section = new QWidget(parent);
    QVBoxLayout *layout = captionedSection(section, _texts.pick("Rol", "Role"));
    // The owner's role cannot be changed, so a sentence takes the place of the buttons.
    // _roleButtons then stays empty and refresh() has no role button to fill.
    if (isOwner()) {
        auto *fixed = new LTextLabel(staff::ruleText(CashierRule::ownerIsFixed, _texts),
                                     {.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
        fixed->setObjectName(QStringLiteral("staff-owner-fixed"));
        fixed->setMaxLines(0);
        layout->addWidget(fixed);
        return section;
    }
    auto *row = new QWidget(section);
    row->setObjectName(QStringLiteral("staff-role"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    // Owner is not among the choices, so nobody can be made owner from this form.
    for (const CashierRole role : {CashierRole::cashier, CashierRole::admin}) {
        auto *button = new LSecondaryButton({}, row);
        // The button carries its role as a property; refresh() reads it back to tell which role
        // each button stands for.
        button->setProperty("role", static_cast<int>(role));
        rowLayout->addWidget(button, 1);
        _roleButtons.push_back(button);
    }
    layout->addWidget(row);
    return section;
}

QWidget *CashierEditor::buildPermissions(QWidget *parent)
{
    // The dialog shows every block it is given whenever it lays itself out again, so the section
    // that comes and goes with the role lives inside a holder that always stands.
    auto *holder = new QWidget(parent);
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // refresh() shows or hides this inner widget only; the holder returned to the dialog is left
    // alone.
    _permissionSection = new QWidget(holder);
    holderLayout->addWidget(_permissionSection);
    QVBoxLayout *layout = captionedSection(_permissionSection, _texts.pick("Permisos", "Permissions"));
    auto *note = new LTextLabel(
        _texts.pick("Lo apagado no se esconde: cuando el cajero lo intenta, la caja pide el PIN de un "
                    "administrador.",
                    "What is off is not hidden: when the cashier tries it, the register asks for an "
                    "administrator's PIN."),
        {.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
    note->setMaxLines(0);
    layout->addWidget(note);
    QList<QWidget *> cells;
    for (const CashierPermission permission : cashierPermissions) {
        auto *row = new LSwitchRow({});
        // As with the role buttons, the property tells refresh() which permission the row
        // switches.
        row->setProperty("permission", static_cast<int>(permission));
        cells.append(row);
        _permissionRows.push_back(row);
    }
    layout->addWidget(new LGrid(cells, 8));
    return holder;
}

QWidget *CashierEditor::buildLocale(QWidget *parent)
{
    auto *section = new QWidget(parent);
    QVBoxLayout *layout =
        captionedSection(section, _texts.pick("Idioma de esta persona", "This person's language"));
    // An empty string stands for "no language of their own", matching the value of the first
    // option, because the select works with plain values and not with an optional.
    const QVariant current = _locale ? QVariant(*_locale) : QVariant(QString());
    layout->addWidget(new LSelect({.key = QStringLiteral("staff-locale"),
                                   .value = current,
                                   .options = {{QString(), _texts.pick("El del negocio", "The store's")},
                                               {QStringLiteral("es"), _texts.pick("Español", "Spanish")},
                                               {QStringLiteral("en"), _texts.pick("Inglés", "English")}},
                                   .onChanged = [this](const QVariant &value) {
                                       const QString code = value.toString();
                                       // Turns the select's value back into the optional: "es" is
                                       // kept as it is, and the empty string becomes none, which
                                       // means the store's language.
                                       _locale = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
                                   }}));
    return section;
}

// Redraws whatever depends on _role, _permissions, _texts or _saving. Any method that changes one
// of these after build() has to call it, since the widgets keep no link to the members.
void CashierEditor::refresh()
{
    // A new person's title follows the chosen role: picking administrator turns "New cashier" into
    // "New administrator". For an existing person the title carries the name and does not depend
    // on the role.
    if (!_request.person && _dialog != nullptr) {
        _dialog->setTitle(staff::editorTitle(std::nullopt, _role, _texts));
    }
    // Looked up by the language settled in build(), so that role and permission labels match the
    // other texts of the dialog.
    const std::unique_ptr<AppLocalizations> catalogue =
        lookupAppLocalizations(_texts.isSpanish() ? QStringLiteral("es") : QStringLiteral("en"));
    for (LSecondaryButton *button : _roleButtons) {
        const auto role = static_cast<CashierRole>(button->property("role").toInt());
        button->setSpec({.key = roleKeyName(role),
                         .label = roleLabel(*catalogue, role),
                         .onPressed = [this, role] { chooseRole(role); },
                         .accent = role == _role,
                         .fullWidth = true});
    }
    // Only a cashier has permissions to set. Hiding the section leaves _permissions untouched, so
    // going to administrator and back shows the same switches as before.
    _permissionSection->setVisible(!isOwner() && _role == CashierRole::cashier);
    for (LSwitchRow *row : _permissionRows) {
        const auto permission = static_cast<CashierPermission>(row->property("permission").toInt());
        // The set holds just the granted permissions, so being absent from it means off.
        const bool on = std::find(_permissions.begin(), _permissions.end(), permission) != _permissions.end();
        row->setSpec({.key = QStringLiteral("perm-") + cashierPermissionKey(permission),
                      .title = permissionLabel(*catalogue, permission),
                      .value = on,
                      .onChanged = [this, permission](bool value) { togglePermission(permission, value); }});
    }
    if (_dialog != nullptr) {
        _dialog->refreshFooter();
    }
}

void CashierEditor::chooseRole(CashierRole role)
{
    _role = role;
    refresh();
}

void CashierEditor::togglePermission(CashierPermission permission, bool on)
{
    // withPermission() returns a changed copy. Switching on something already held, or off
    // something not held, gives back an equal set.
    _permissions = staff::withPermission(_permissions, permission, on);
    refresh();
}

void CashierEditor::showFailure(const std::optional<QString> &message)
{
    // save() passes none at the start of an attempt; the failure paths pass the text to show.
    showDialogMessage(_failure, message);
}

void CashierEditor::save()
{
    // A second submission during a running save is dropped. Without this, pressing the key twice
    // for a new person would call create() twice.
    if (_saving) {
        return;
    }
    // Set before refresh(), so that the footer sees the save in progress, and before store()
    // starts, so that no other call gets past the test above.
    _saving = true;
    showFailure(std::nullopt);
    refresh();
    runDetached(store(), QStringLiteral("staff-editor"));
}

// Creates or updates the person, depending on whether the request carried one. Failures are
// gathered as text and shown only after the check that the dialog still stands; on success
// finish() closes it.
QCoro::Task<> CashierEditor::store()
{
    // The coroutine may outlast the dialog. A QPointer turns null when its object is destroyed,
    // whereas the plain this pointer would not show it.
    QPointer<CashierEditor> alive{this};
    std::optional<Cashier> stored;
    std::optional<QString> failure;
    try {
        CashierRepository &repository = *_request.repository;
        if (!_request.person) {
            // The fields go in as typed, with no check of their own here; a broken rule comes back
            // as a CashierRuleError and is worded below.
            QCoro::Task<Cashier> creating = repository.create(
                _givenNames->text(), _pin->text(), _surnames->text(), {_role, _permissions, _locale});
            stored = co_await std::move(creating);
        } else {
            // Each none stands for a value not being edited. Names and language are passed on
            // every edit, while PIN, role and permissions are filled in below only when they
            // apply.
            CashierEdit edit{_givenNames->text(), _surnames->text(), std::nullopt,
                             std::nullopt,        std::nullopt,      _locale};
            // An empty field means "keep the PIN". Passing the empty text on would turn a simple
            // change of surname into a change of PIN.
            if (!_pin->text().isEmpty()) {
                edit.pin = _pin->text();
            }
            // For the owner both values stay none, so an edit of the owner's name carries no role
            // or permissions.
            if (!isOwner()) {
                // Kept whatever the role: they matter again if the person goes back to cashier.
                edit.role = _role;
                edit.permissions = _permissions;
            }
            QCoro::Task<Cashier> saving = repository.saveEdit(_request.person->id, std::move(edit));
            stored = co_await std::move(saving);
        }
    } catch (const CashierRuleError &error) {
        // A broken rule is worded in the dialog's language. The next handler uses the error's own
        // message, and the last one covers other standard exceptions.
        failure = staff::ruleText(error.rule(), _texts);
    } catch (const UserError &error) {
        failure = error.userMessage();
    } catch (const std::exception &) {
        // The exception's own text is not shown, as it is not written for the person at the
        // register.
        failure =
            _texts.pick("No se pudo guardar. Vuelve a intentarlo.", "It could not be saved. Try again.");
    }
    // The editor may be gone, the route may be gone, or the route may be closed but not yet
    // destroyed. In each case the steps below must not run: _result refers to a variable of
    // show(), which may already have finished.
    if (!alive || !_route || _route->isClosed()) {
        co_return;
    }
    // Cleared before refresh(), otherwise the footer would go on refusing to confirm after a
    // failed save.
    _saving = false;
    refresh();
    if (failure) {
        showFailure(failure);
        co_return;
    }
    // Without a failure, one of the two branches ran to its end and filled stored, so it can be
    // read here.
    finish(*stored);
}

void CashierEditor::toggleActive()
{
    // Only deactivating asks first; bringing someone back takes effect at once.
    if (_request.person->active) {
        runDetached(deactivateOnceAsked(), QStringLiteral("staff-deactivate"));
        return;
    }
    applyActiveChange();
}

// Asked as on the person's tile; a refusal leaves the form as it was, with what was typed in it.
QCoro::Task<> CashierEditor::deactivateOnceAsked()
{
    QPointer<CashierEditor> alive{this};
    LConfirmSpec question = staffDeactivateQuestion(*_request.person, _texts);
    QCoro::Task<bool> asking = showLConfirmAsync(_dialog, std::move(question));
    const bool confirmed = co_await std::move(asking);
    // The question may be answered after the form has closed, so the same checks as in store()
    // come before acting on a yes.
    if (confirmed && alive && _route && !_route->isClosed()) {
        applyActiveChange();
    }
}

// Writes only the active state: names, PIN and other changes typed in the form are not stored on
// this path. Success closes the dialog, while a refused change leaves it open with a message.
void CashierEditor::applyActiveChange()
{
    const Cashier &person = *_request.person;
    try {
        if (person.active) {
            _request.repository->deactivate(person.id);
        } else {
            _request.repository->reactivate(person.id);
        }
        // Read again so that the caller gets the record with its new state. If the person is not
        // found, the record the dialog opened with is answered.
        finish(_request.repository->findById(person.id).value_or(person));
    } catch (const CashierRuleError &error) {
        showFailure(staff::ruleText(error.rule(), _texts));
    } catch (const UserError &error) {
        showFailure(error.userMessage());
    }
}

void CashierEditor::finish(const Cashier &stored)
{
    // The result has to be written before the route closes, because closing is what lets show() go
    // on and read it.
    _result = stored;
    if (_route) {
        // The value is what show() tests: a close that carries one counts as a change stored.
        _route->close(true);
    }
}
