/*
 * Runs the small dialog that changes one person's PIN. show() opens a route and waits, the builder
 * makes the dialog object a child of that route, and save() passes the typed PIN to the coroutine
 * store(). Success closes the route with true, which show() hands to its caller; a failure keeps
 * the dialog open with a message.
 */
#include "ui/staff/staff_pin_dialog.h"

#include "data/cashiers/cashier_repository.h"
#include "domain/base/user_error.h"
#include "domain/business/cashier_rule.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_scope.h"
#include "services/detached_task.h"
#include "ui/access/person_pin_fields.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/staff/staff_widgets.h"

StaffPinDialog::StaffPinDialog(CashierRepository &repository, Cashier person, LRoute &route)
    : QObject(&route)
    , _repository(repository)
    , _person(std::move(person))
    , _route(&route)
    , _pin(new LTextController({}, this))
{
}

QCoro::Task<bool> StaffPinDialog::show(QWidget *context, CashierRepository &repository, Cashier person)
{
    // The captures refer to this coroutine's frame, which stays in place while the dialog is open.
    // The person is moved out, so the builder is good for one run.
    LDialogBuilder builder = [&repository, &person](LRoute &route) -> QWidget * {
        auto *dialog = new StaffPinDialog(repository, std::move(person), route);
        return dialog->build(&route);
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder), false);
    const QVariant closed = co_await std::move(shown);
    // Closing without a value gives an invalid QVariant, which counts as not changed.
    co_return closed.isValid() && closed.toBool();
}

QWidget *StaffPinDialog::build(QWidget *context)
{
    _texts = StaffTexts(l10n(context)->localeName() == QLatin1String("es"));
    auto *field = new LTextField({.fieldKey = QStringLiteral("staff-new-pin"),
                                  .controller = _pin,
                                  .label = _texts.pick("PIN de 4 dígitos", "4-digit PIN"),
                                  .autofocus = true,
                                  .onSubmitted = [this](const QString &) { save(); },
                                  .keyboardType = LKeyboardType::number,
                                  .inputFilters = {fourDigitFilter()},
                                  .obscured = true});
    _error = staffErrorBox(context);
    return new LDialog(
        {.key = QStringLiteral("staff-pin-dialog"),
         .title = _texts.pick("Cambiar PIN", "Change PIN") + QStringLiteral(" · ") + _person.name,
         .icon = LIcons::key(),
         .tone = LTone::blue,
         .body = {field, _error},
         .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("staff-new-pin-save"),
                                               .confirmLabel = _texts.pick("Guardar", "Save"),
                                               .onConfirm = [this] { save(); },
                                               .cancelKey = QStringLiteral("staff-new-pin-cancel"),
                                               .cancelLabel = _texts.pick("Cancelar", "Cancel")},
         .maxWidth = 420});
}

void StaffPinDialog::save()
{
    // The footer has no canConfirm here, so this test alone keeps a second press from starting
    // another change.
    if (_saving) {
        return;
    }
    _saving = true;
    // The text is taken now and passed by value, so later typing does not alter the PIN being
    // stored.
    runDetached(store(_pin->text()), QStringLiteral("staff-pin"));
}

QCoro::Task<> StaffPinDialog::store(QString pin)
{
    QPointer<StaffPinDialog> alive{this};
    std::optional<QString> failure;
    try {
        QCoro::Task<> changing = _repository.changePin(_person.id, std::move(pin));
        co_await std::move(changing);
    } catch (const CashierRuleError &error) {
        failure = staff::ruleText(error.rule(), _texts);
    } catch (const UserError &error) {
        failure = error.userMessage();
    } catch (const std::exception &) {
        failure = _texts.pick("No se pudo guardar el PIN.", "The PIN could not be saved.");
    }
    // The dialog may have closed during the change; then there is no message to show and no route
    // to close.
    if (!alive || !_route || _route->isClosed()) {
        co_return;
    }
    // Cleared so that another PIN can be tried after a failure.
    _saving = false;
    if (failure) {
        showDialogMessage(_error, failure);
        co_return;
    }
    _route->close(true);
}
