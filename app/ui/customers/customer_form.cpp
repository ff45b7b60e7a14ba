#include "ui/customers/customer_form.h"

#include "domain/base/user_error.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_contact_fields.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

LTextFieldSpec customerGivenNamesSpec(LTextController *controller, const std::optional<QString> &error)
{
    return {.fieldKey = QStringLiteral("customer-given-names"),
            .controller = controller,
            .label = QStringLiteral("Nombres"),
            .error = error,
            .autofocus = true};
}

} // namespace

CustomerFormDialog::CustomerFormDialog(CustomerService &service, std::optional<Customer> customer,
                                       std::optional<QString> initialName, LRoute &route,
                                       std::optional<Customer> &saved)
    : _service(service)
    , _logic(std::move(customer), std::move(initialName))
    , _route(&route)
    , _saved(saved)
{
    setObjectName(QStringLiteral("customer-form-body"));
    const auto submit = [this](const QString &) { save(); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *names = new QHBoxLayout;
    LTextFieldSpec given = customerGivenNamesSpec(controller(_logic.givenNames), std::nullopt);
    given.onSubmitted = submit;
    _given = new LTextField(given);
    names->addWidget(_given, 1);
    names->addWidget(new LTextField({.fieldKey = QStringLiteral("customer-surnames"),
                                     .controller = controller(_logic.surnames),
                                     .label = QStringLiteral("Apellidos"),
                                     .onSubmitted = submit}),
                     1);
    column->addLayout(names);
    column->addWidget(new LPhoneField({.controller = controller(_logic.phone),
                                       .label = QStringLiteral("Teléfono (opcional)"),
                                       .fieldKey = QStringLiteral("customer-phone"),
                                       .onSubmitted = submit}));
    column->addWidget(new LMoneyField({.fieldKey = QStringLiteral("customer-credit-limit"),
                                       .controller = controller(_logic.limit),
                                       .label = QStringLiteral("Límite de crédito"),
                                       .prefix = QStringLiteral("$ "),
                                       .hint = QStringLiteral("0.00"),
                                       .onSubmitted = submit}));
    // Below the field rather than inside it: the large-figure field leaves no room under its box.
    auto *help = new LTextLabel(QStringLiteral("Hasta cuánto se le fía. Cero es no fiarle."),
                                {.size = 12, .colour = QColor::fromRgba(LPalette::muted)});
    help->setObjectName(QStringLiteral("customer-credit-limit-help"));
    column->addWidget(help);
    column->addWidget(new LTextField(
        {.fieldKey = QStringLiteral("customer-tax-id"),
         .controller = controller(_logic.taxId),
         .label = QStringLiteral("RFC (opcional)"),
         .onSubmitted = submit,
         .inputFilters = {[](const QString &, const QString &after) { return after.toUpper(); }}}));
}

LTextController *CustomerFormDialog::controller(QString &text)
{
    auto *made = new LTextController(text, this);
    // The logic keeps the texts; typing in the names field also clears a shown error.
    connect(made, &LTextController::changed, this, [this, made, &text] {
        text = made->text();
        if (&text == &_logic.givenNames && _logic.error()) {
            _logic.clearError();
            showError();
        }
    });
    return made;
}

QWidget *CustomerFormDialog::frame()
{
    auto *cancel = new LSecondaryButton({.key = QStringLiteral("customer-cancel"),
                                         .label = QStringLiteral("Cancelar"),
                                         .onPressed =
                                             [route = _route] {
                                                 if (route) {
                                                     route->close();
                                                 }
                                             },
                                         .keyHint = QStringLiteral("Esc")});
    auto *confirm = new LPrimaryButton(
        {.key = QStringLiteral("customer-save"),
         .label = _logic.editing() ? QStringLiteral("Guardar") : QStringLiteral("Dar de alta"),
         .onPressed = [this] { save(); },
         .tone = LButtonTone::charge});
    return new LDialog(
        {.key = QStringLiteral("customer-form"),
         .title = _logic.editing() ? QStringLiteral("Editar cliente") : QStringLiteral("Nuevo cliente"),
         .subtitle = QStringLiteral("Sólo los nombres son obligatorios."),
         .tone = LTone::amber,
         .body = {this},
         .actions = {cancel, confirm},
         .maxWidth = 480});
}

void CustomerFormDialog::showError()
{
    LTextFieldSpec spec = customerGivenNamesSpec(nullptr, _logic.error());
    _given->decorated()->setDecoration(textFieldDecoration(spec));
}

void CustomerFormDialog::save()
{
    if (_saving || !_route || _route->isClosed()) {
        return;
    }
    const std::optional<CustomerDraft> draft = _logic.draft();
    showError();
    if (!draft) {
        return;
    }
    _saving = true;
    try {
        _saved = _service.save(*draft);
    } catch (const UserError &error) {
        failSave(error.userMessage());
        return;
    } catch (const std::exception &) {
        failSave(QStringLiteral("No se pudo guardar el cliente; no se anotó nada. Inténtalo otra vez."));
        return;
    }
    _route->close(true);
}

void CustomerFormDialog::failSave(const QString &message)
{
    // Nothing was recorded: the texts stay for another try.
    _saving = false;
    _given->decorated()->setDecoration(textFieldDecoration(customerGivenNamesSpec(nullptr, message)));
}

QCoro::Task<std::optional<Customer>> showCustomerForm(QWidget *context, CustomerService &service,
                                                      std::optional<Customer> customer,
                                                      std::optional<QString> initialName)
{
    std::optional<Customer> saved;
    LDialogBuilder builder = [&service, &customer, &initialName, &saved](LRoute &route) -> QWidget * {
        auto *form =
            new CustomerFormDialog(service, std::move(customer), std::move(initialName), route, saved);
        return form->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    co_return closed.isValid() ? saved : std::nullopt;
}
