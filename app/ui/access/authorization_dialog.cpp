/*
 * Asks a second person for a PIN, and for a person number when requested, and hands back whoever
 * may authorize the action. `show` opens the dialog and waits; the fields report to `submit`,
 * which starts `check`, and `check` runs the request's own callback. An accepted person is written
 * through a reference into the waiting frame of `show` before the route closes with a value. A
 * refusal or an error leaves the dialog open with a message for another try. `_busy` keeps a
 * second check from starting meanwhile.
 */
#include "ui/access/authorization_dialog.h"

#include "domain/base/user_error.h"
#include "l10n/app_localizations.h"
#include "l10n/domain_labels.h"
#include "l10n/locale_scope.h"
#include "services/detached_task.h"
#include "ui/access/person_pin_fields.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <memory>

namespace {

// The most specific text wins: a ready message is used as it stands, then a module's name, and the
// permission's label when neither is given.
QString explanation(const AuthorizationRequest &request, const AppLocalizations &l10n, bool spanish)
{
    if (request.message) {
        return *request.message;
    }
    if (request.module) {
        return spanish ? request.cashierName + QStringLiteral(" no puede abrir ") + *request.module
                             + QStringLiteral(". Que lo autorice un administrador para continuar.")
                       : request.cashierName + QStringLiteral(" cannot open ") + *request.module
                             + QStringLiteral(". Ask an administrator to authorize it to continue.");
    }
    const QString label = permissionLabel(l10n, request.permission);
    if (spanish) {
        return request.cashierName + QStringLiteral(" no tiene encendido «") + label
               + QStringLiteral("». Que lo autorice un administrador para continuar.");
    }
    return request.cashierName + QStringLiteral(" is not allowed to \"") + label
           + QStringLiteral("\". Ask an administrator to authorize it to continue.");
}

// Names only what was asked: where no number was typed, the number cannot be what is wrong.
QString refusal(bool askNumber, bool spanish)
{
    if (askNumber) {
        return spanish
                   ? QStringLiteral("Ese número y PIN no son de alguien que pueda autorizarlo.")
                   : QStringLiteral("That number and PIN do not belong to someone who can authorize this.");
    }
    return spanish ? QStringLiteral("Ese PIN no es de alguien que pueda autorizarlo.")
                   : QStringLiteral("That PIN does not belong to someone who can authorize this.");
}

} // namespace

// The route is the QObject parent, so the dialog object is deleted with it. `result` must stay
// alive until the route closes, because `check` writes to it.
AuthorizationDialog::AuthorizationDialog(AuthorizationRequest request, LRoute &route,
                                         std::optional<Cashier> &result)
    : QObject(&route)
    , _request(std::move(request))
    , _route(&route)
    , _result(result)
{
}

QCoro::Task<std::optional<Cashier>> AuthorizationDialog::show(QWidget *context, AuthorizationRequest request)
{
    // Lives in this frame, which outlives the dialog: the frame waits for the dialog to close.
    std::optional<Cashier> result;
    // Every task is started in a statement of its own and then awaited: g++ 12 may destroy twice an
    // argument made inside an awaited expression.
    LDialogBuilder builder = [&request, &result](LRoute &route) -> QWidget * {
        // The request is moved out of the frame here, so the builder must run just once per call
        // of `show`.
        auto *dialog = new AuthorizationDialog(std::move(request), route, result);
        return dialog->build(&route);
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder), false);
    const QVariant closed = co_await std::move(shown);
    // `check` closes the route with true after storing the person. A close that brings no value
    // answers none.
    co_return closed.isValid() ? result : std::nullopt;
}

// The order matters: the language is settled first, because the texts and `setBusy` read it, and
// the fields and the button must exist before `setBusy` fills the button in.
QWidget *AuthorizationDialog::build(QWidget *context)
{
    const std::unique_ptr<AppLocalizations> l10nInScope = l10n(context);
    _spanish = l10nInScope->localeName() == QLatin1String("es");
    auto *text =
        new LTextLabel(explanation(_request, *l10nInScope, _spanish),
                       {.size = 14, .colour = QColor::fromRgba(LPalette::muted), .lineHeight = 1.45});
    text->setObjectName(QStringLiteral("authorization-explanation"));
    text->setMaxLines(0);
    _fields = new PersonPinFields(
        {.askNumber = _request.askNumber,
         .onSubmit = [this](std::optional<qint64> number, QString pin) { submit(number, std::move(pin)); },
         .onChanged = [this] { fieldsChanged(); }},
        context);
    auto *cancel =
        new LSecondaryButton({.key = QStringLiteral("authorization-cancel"),
                              .label = _spanish ? QStringLiteral("Cancelar") : QStringLiteral("Cancel"),
                              .onPressed = [route = _route] {
                                  if (route) {
                                      route->close();
                                  }
                              }});
    // Starts with an empty spec; the `setBusy` call below gives it its key, label and action.
    _authorizeButton = new LPrimaryButton({});
    setBusy(false);
    LDialogSpec spec{.key = QStringLiteral("authorization-dialog"),
                     .title = _spanish ? QStringLiteral("Se necesita autorización")
                                       : QStringLiteral("Authorization needed"),
                     .icon = LIcons::lock(),
                     .tone = LTone::blue,
                     .body = {text, _fields},
                     .actions = {cancel, _authorizeButton},
                     .maxWidth = 560};
    return new LDialog(std::move(spec));
}

// Builds the whole button spec anew on each change. While a check runs the spec has no action, so
// a press starts nothing; the label stays the same.
void AuthorizationDialog::setBusy(bool busy)
{
    _busy = busy;
    LPrimaryButtonSpec spec{.key = QStringLiteral("authorization-confirm"),
                            .label = _spanish ? QStringLiteral("Autorizar") : QStringLiteral("Authorize"),
                            .keyHint = QStringLiteral("Enter"),
                            .tone = LButtonTone::charge};
    if (!busy) {
        // The press goes through the fields because they hold the typed number and PIN.
        spec.onPressed = [this] { _fields->submit(); };
    }
    _authorizeButton->setSpec(std::move(spec));
}

void AuthorizationDialog::fieldsChanged()
{
    // The flag limits this to the first edit after a failure; later edits leave the fields' error
    // text alone.
    if (_failed) {
        _failed = false;
        _fields->setErrorText(std::nullopt);
    }
}

void AuthorizationDialog::submit(std::optional<qint64> number, QString pin)
{
    // The fourth digit and a press of "Autorizar" never start two checks.
    if (_busy) {
        return;
    }
    // Must come before the check is created: a QCoro task starts running at once, and a check that
    // ended without waiting would have its `setBusy(false)` overwritten.
    setBusy(true);
    runDetached(check(number, std::move(pin)), QStringLiteral("authorization"));
}

QCoro::Task<> AuthorizationDialog::check(std::optional<qint64> number, QString pin)
{
    // The dialog can be destroyed while the answer is awaited, so its members are not touched
    // afterwards until this pointer has been tested.
    QPointer<AuthorizationDialog> alive{this};
    std::optional<Cashier> authoriser;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<Cashier>> answer = _request.authorize(number, std::move(pin));
        authoriser = co_await std::move(answer);
    } catch (const UserError &error) {
        // A UserError brings wording meant for the person and is shown as it is; other standard
        // exceptions get a general sentence.
        failure = error.userMessage();
    } catch (const std::exception &) {
        failure = _spanish ? QStringLiteral("No se pudo revisar el PIN. Vuelve a intentarlo.")
                           : QStringLiteral("The PIN could not be checked. Try again.");
    }
    // `alive` is tested first because `_route` is itself a member. A closed route counts as gone
    // too: `show` may have finished by then, and `_result` would refer to a frame that no longer
    // exists.
    if (!alive || !_route || _route->isClosed()) {
        co_return;
    }
    if (authoriser) {
        // Stored before closing, since `show` reads it once the close value arrives.
        _result = authoriser;
        _route->close(true);
        co_return;
    }
    setBusy(false);
    _failed = true;
    // No failure text means that the callback ran and answered nobody, which is the refusal.
    _fields->setErrorText(failure.value_or(refusal(_request.askNumber, _spanish)));
    _fields->clearPin();
}
