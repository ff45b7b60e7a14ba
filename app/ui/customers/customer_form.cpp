/*
 * Shows the form that creates or edits a customer and hands the stored result back to the awaiting
 * caller. The fields write into the controllers of a logic object, which turns them into a draft
 * or an error. Saving sends the draft to the service, puts the returned customer in a variable
 * owned by the coroutine, and then closes the dialog. A failed save leaves the dialog open with
 * its texts and a message.
 */
#include "ui/customers/customer_form.h"

#include "domain/base/user_error.h"
#include "ui/design/fields/l_contact_fields.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/overlay/l_form_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QHBoxLayout>

// The service and the saved slot are held by reference and must outlive the dialog. The logic is
// made before the fields, since each of them is bound to one of its controllers.
CustomerFormDialog::CustomerFormDialog(CustomerService &service, std::optional<Customer> customer,
                                       std::optional<QString> initialName, LRoute &route,
                                       std::optional<Customer> &saved)
    : LFormDialog(QStringLiteral("customer-form-body"), route)
    , _service(service)
    , _logic(std::move(customer), std::move(initialName))
    , _saved(saved)
{
    // Submitting from any field saves the whole form; the field's own text is ignored because the
    // logic already holds it.
    const auto submit = [this](const QString &) { save(); };
    auto *names = new QHBoxLayout;
    // Typing in the names field also clears a shown error.
    names->addWidget(errorField({.fieldKey = QStringLiteral("customer-given-names"),
                                 .label = QStringLiteral("Nombres"),
                                 .autofocus = true,
                                 .onSubmitted = submit},
                                _logic.givenNames,
                                [this] {
                                    // The result tells whether there was an error to clear, so
                                    // ordinary typing reports no change.
                                    if (!_logic.error()) {
                                        return false;
                                    }
                                    _logic.clearError();
                                    return true;
                                }),
                     1);
    names->addWidget(new LTextField({.fieldKey = QStringLiteral("customer-surnames"),
                                     .controller = bind(_logic.surnames),
                                     .label = QStringLiteral("Apellidos"),
                                     .onSubmitted = submit}),
                     1);
    column()->addLayout(names);
    column()->addWidget(new LPhoneField({.controller = bind(_logic.phone),
                                         .label = QStringLiteral("Teléfono (opcional)"),
                                         .fieldKey = QStringLiteral("customer-phone"),
                                         .onSubmitted = submit}));
    column()->addWidget(new LMoneyField({.fieldKey = QStringLiteral("customer-credit-limit"),
                                         .controller = bind(_logic.limit),
                                         .label = QStringLiteral("Límite de crédito"),
                                         .prefix = QStringLiteral("$ "),
                                         .hint = QStringLiteral("0.00"),
                                         .onSubmitted = submit}));
    // Below the field rather than inside it: the large-figure field leaves no room under its box.
    auto *help = new LTextLabel(QStringLiteral("Hasta cuánto se le fía. Cero es no fiarle."),
                                {.size = 12, .colour = QColor::fromRgba(LPalette::muted)});
    help->setObjectName(QStringLiteral("customer-credit-limit-help"));
    column()->addWidget(help);
    // The filter replaces the text after each edit with its upper-case form, so "abc1" becomes
    // "ABC1" in the field and in the draft.
    column()->addWidget(new LTextField(
        {.fieldKey = QStringLiteral("customer-tax-id"),
         .controller = bind(_logic.taxId),
         .label = QStringLiteral("RFC (opcional)"),
         .onSubmitted = submit,
         .inputFilters = {[](const QString &, const QString &after) { return after.toUpper(); }}}));
}

// Wraps the fields in the titled dialog with its two buttons. Title and confirm label depend on
// whether an existing customer is being edited; both ways confirm through the same save.
QWidget *CustomerFormDialog::frame()
{
    return LFormDialog::frame(
        {.key = QStringLiteral("customer-form"),
         .title = _logic.editing() ? QStringLiteral("Editar cliente") : QStringLiteral("Nuevo cliente"),
         .subtitle = QStringLiteral("Sólo los nombres son obligatorios."),
         .tone = LTone::amber,
         .maxWidth = 480},
        {.confirmKey = QStringLiteral("customer-save"),
         .confirmLabel = _logic.editing() ? QStringLiteral("Guardar") : QStringLiteral("Dar de alta"),
         .onConfirm = [this] { save(); },
         .cancelKey = QStringLiteral("customer-cancel"),
         .cancelHint = QStringLiteral("Esc"),
         .confirmHint = QStringLiteral("F12"),
         .tone = LButtonTone::charge});
}

// Reached from the confirm button and from every field, so it first turns away a call made during
// a save or after the dialog has closed.
void CustomerFormDialog::save()
{
    if (_saving || !open()) {
        return;
    }
    // The draft is asked for before the error is read, so the error shown belongs to this attempt.
    // It is passed on even when there is none, which removes an older message.
    const std::optional<CustomerDraft> draft = _logic.draft();
    showError(_logic.error());
    if (!draft) {
        return;
    }
    // Stays set after a successful save, so nothing can store the customer a second time while the
    // dialog closes. Only a failure resets it.
    _saving = true;
    try {
        // The slot is filled only if the service returns; when it throws, the slot keeps its
        // earlier value.
        _saved = _service.save(*draft);
    } catch (const UserError &error) {
        // This handler stands before the general one because handlers are tried in order, and its
        // error carries a message meant for the user.
        failSave(error.userMessage());
        return;
    } catch (const std::exception &) {
        failSave(QStringLiteral("No se pudo guardar el cliente; no se anotó nada. Inténtalo otra vez."));
        return;
    }
    closeWith(true);
}

void CustomerFormDialog::failSave(const QString &message)
{
    // Nothing was recorded: the texts stay for another try.
    _saving = false;
    // The flag is already down at this point, so the user can press save again as soon as the
    // message shows.
    showError(message);
}

// The service is taken by reference and must stay alive until the task completes. The customer and
// the initial name are held by value in the coroutine, which keeps them available while it waits.
QCoro::Task<std::optional<Customer>> showCustomerForm(QWidget *context, CustomerService &service,
                                                      std::optional<Customer> customer,
                                                      std::optional<QString> initialName)
{
    // Lives in the coroutine's frame, so the dialog can write to it for as long as the await below
    // lasts.
    std::optional<Customer> saved;
    // Captures the coroutine's own variables by reference and moves the customer and name out of
    // them, so it is good for a single run.
    LDialogBuilder builder = [&service, &customer, &initialName, &saved](LRoute &route) -> QWidget * {
        auto *form =
            new CustomerFormDialog(service, std::move(customer), std::move(initialName), route, saved);
        return form->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // An invalid result gives the caller no customer. A save closes with true, which is valid, so
    // the stored customer is returned.
    co_return closed.isValid() ? saved : std::nullopt;
}
