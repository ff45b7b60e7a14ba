/*
 * Asks for a name and a PIN typed twice, has the caller's callback create the person, and hands
 * that person back through a coroutine. show() keeps the result in its own frame and the dialog
 * object writes into it by reference, so the write has to come before the route closes. The dialog
 * is a child of the route and dies with it. save() checks the input and starts create(), which
 * either closes the route or unlocks the button and shows a message.
 */
#include "ui/access/first_person_dialog.h"

#include "domain/base/user_error.h"
#include "services/detached_task.h"
#include "ui/access/person_pin_fields.h"
#include "ui/access/pin_pair.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>

namespace {

QWidget *rowOf(QWidget *left, QWidget *right)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(left);
    layout->addWidget(right);
    return row;
}

// The filter only limits what can be typed, so "12" still gets through it; save() is what refuses
// a short PIN. Without onSubmitted, Enter in the field saves nothing, which is how the first PIN
// field is used.
LTextField *pinField(const QString &key, const QString &hint, LTextController *controller,
                     std::function<void(const QString &)> onSubmitted = {})
{
    return new LTextField({.fieldKey = key,
                           .controller = controller,
                           .hint = hint,
                           .onSubmitted = std::move(onSubmitted),
                           .keyboardType = LKeyboardType::number,
                           .inputFilters = {fourDigitFilter()},
                           .obscured = true});
}

} // namespace

FirstPersonDialog::FirstPersonDialog(CreatePersonCallback create, PersonRecordHome home, LRoute &route,
                                     std::optional<Cashier> &result)
    : QObject(&route)
    , _create(std::move(create))
    , _home(home)
    , _route(&route)
    , _result(result)
    , _givenNames(new LTextController({}, this))
    , _surnames(new LTextController({}, this))
    , _pin(new LTextController({}, this))
    , _again(new LTextController({}, this))
{
}

QCoro::Task<std::optional<Cashier>> FirstPersonDialog::show(QWidget *context, CreatePersonCallback create,
                                                            PersonRecordHome home)
{
    // Lives in this frame, which waits for the dialog to close.
    std::optional<Cashier> result;
    // Every task is started in a statement of its own and then awaited: g++ 12 may destroy twice an
    // argument made inside an awaited expression.
    LDialogBuilder builder = [&create, home, &result](LRoute &route) -> QWidget * {
        // Moves create out of show()'s frame, so the builder can serve for one dialog only. The
        // references it captures stay valid because show() is suspended, not finished, while the
        // dialog is open.
        auto *dialog = new FirstPersonDialog(std::move(create), home, route, result);
        return dialog->build(&route);
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    co_return closed.isValid() ? result : std::nullopt;
}

QWidget *FirstPersonDialog::build(QWidget *)
{
    QWidget *names = rowOf(new LTextField({.fieldKey = QStringLiteral("alta-nombres"),
                                           .controller = _givenNames,
                                           .hint = QStringLiteral("Nombres"),
                                           .autofocus = true}),
                           new LTextField({.fieldKey = QStringLiteral("alta-apellidos"),
                                           .controller = _surnames,
                                           .hint = QStringLiteral("Apellidos")}));
    QWidget *pins = rowOf(pinField(QStringLiteral("alta-pin"), QStringLiteral("PIN de 4 dígitos"), _pin),
                          pinField(QStringLiteral("alta-pin-otra-vez"), QStringLiteral("Confírmalo"), _again,
                                   [this](const QString &) { save(); }));
    _error =
        new LTextLabel(QString(), {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)});
    _error->setObjectName(QStringLiteral("alta-error"));
    _error->setMaxLines(0);
    _error->hide();
    // Holds the guarded route pointer rather than this, so a press after the route is gone does
    // nothing.
    auto *cancel = new LSecondaryButton({.key = QStringLiteral("alta-cancelar"),
                                         .label = QStringLiteral("Cancelar"),
                                         .onPressed = [route = _route] {
                                             if (route) {
                                                 route->close();
                                             }
                                         }});
    // Starts empty because setSaving() supplies key, label and handler. It has to exist before
    // that call, which dereferences it.
    _saveButton = new LPrimaryButton({});
    setSaving(false);
    // _home changes nothing but the subtitle; the person is created through the same callback
    // either way.
    return new LDialog(
        {.key = QStringLiteral("alta-dialogo"),
         .title = QStringLiteral("Quién va a cobrar"),
         .subtitle =
             _home == PersonRecordHome::panel
                 ? QStringLiteral("Cuando haya internet, sus datos suben al panel y ahí le das su número.")
                 : QStringLiteral("Esta caja trabaja sin servidor: sus datos se quedan aquí y entra con "
                                  "su PIN."),
         .tone = LTone::blue,
         .body = {names, pins, _error},
         .actions = {cancel, _saveButton},
         .maxWidth = 460});
}

// Replaces the whole button spec, so key and tone are given again for both states. While saving,
// onPressed stays empty and a click has nothing to run; Enter in the confirmation field bypasses
// the button, hence the separate _saving flag.
void FirstPersonDialog::setSaving(bool saving)
{
    _saving = saving;
    LPrimaryButtonSpec spec{.key = QStringLiteral("alta-guardar"),
                            .label =
                                saving ? QStringLiteral("Guardando…") : QStringLiteral("Guardar y entrar"),
                            .tone = LButtonTone::charge};
    if (!saving) {
        spec.onPressed = [this] { save(); };
    }
    _saveButton->setSpec(std::move(spec));
}

void FirstPersonDialog::showError(const std::optional<QString> &error)
{
    showDialogMessage(_error, error);
}

void FirstPersonDialog::save()
{
    // Enter in the last field while a save is under way starts no second person.
    if (_saving) {
        return;
    }
    // A name of blanks alone trims to empty and is refused. Surnames are trimmed too but may be
    // empty.
    const QString given = _givenNames->text().trimmed();
    std::optional<QString> problem;
    if (given.isEmpty()) {
        problem = QStringLiteral("Captura los nombres");
    } else {
        problem = pinPairProblem(_pin->text(), _again->text());
    }
    if (problem) {
        showError(problem);
        return;
    }
    // Both calls come before create() starts, because a QCoro task runs at once up to its first
    // suspension. If the callback failed without suspending, create() would already have unlocked
    // the button and shown its message; locking afterwards would leave the dialog stuck and the
    // message gone.
    setSaving(true);
    showError(std::nullopt);
    runDetached(create(given, _surnames->text().trimmed(), _pin->text()), QStringLiteral("first-person"));
}

QCoro::Task<> FirstPersonDialog::create(QString givenNames, QString surnames, QString pin)
{
    // The dialog can be destroyed during the await, so the outcome is kept in locals until this
    // pointer has been tested.
    QPointer<FirstPersonDialog> alive{this};
    std::optional<Cashier> created;
    QString failure;
    try {
        QCoro::Task<Cashier> creating = _create(std::move(givenNames), std::move(surnames), std::move(pin));
        created = co_await std::move(creating);
    } catch (const UserError &error) {
        failure = error.userMessage();
    } catch (const std::exception &) {
        failure = QStringLiteral("No se pudo dar de alta a la persona. Vuelve a intentarlo.");
    }
    // Once the route is closed, show() may have finished and taken the optional behind _result
    // with it. Nothing may be written then, so a late outcome is dropped.
    if (!alive || !_route || _route->isClosed()) {
        co_return;
    }
    if (created) {
        // Set before close(), since closing lets show() resume and read it.
        _result = created;
        _route->close(true);
        co_return;
    }
    setSaving(false);
    showError(failure);
}
