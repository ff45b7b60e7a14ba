/*
 * Takes a new PIN typed twice, stores it through the caller's callback and tells the caller
 * whether that happened. show() builds the dialog under a route and waits; save() checks the pair
 * and starts store(), which closes the route with true on success, or shows a message and leaves
 * the dialog open. The save button stays active throughout, so it is _saving, set by save() and
 * cleared by store(), that keeps a second store from starting meanwhile.
 */
#include "ui/access/new_pin_dialog.h"

#include "domain/base/user_error.h"
#include "domain/business/cashier_rule.h"
#include "services/detached_task.h"
#include "ui/access/person_pin_fields.h"
#include "ui/access/pin_pair.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QWidget *labelledPin(const QString &label, LMoneyFieldSpec spec, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(
        new LTextLabel(label, {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::muted)}));
    layout->addWidget(new LMoneyField(std::move(spec)));
    return column;
}

} // namespace

NewPinDialog::NewPinDialog(Cashier cashier, ChangePinCallback changePin, LRoute &route)
    : QObject(&route)
    , _cashier(std::move(cashier))
    , _changePin(std::move(changePin))
    , _route(&route)
    , _pin(new LTextController({}, this))
    , _again(new LTextController({}, this))
{
}

QCoro::Task<bool> NewPinDialog::show(QWidget *context, Cashier cashier, ChangePinCallback changePin)
{
    // Every task is started in a statement of its own and then awaited: g++ 12 may destroy twice an
    // argument made inside an awaited expression.
    LDialogBuilder builder = [&cashier, &changePin](LRoute &route) -> QWidget * {
        // Empties show()'s own cashier and changePin, so the builder can run once only and show()
        // must not read them afterwards.
        auto *dialog = new NewPinDialog(std::move(cashier), std::move(changePin), route);
        return dialog->build(&route);
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder), false);
    const QVariant result = co_await std::move(shown);
    // A close without a value leaves the variant invalid and answers false; store() is what closes
    // with true.
    co_return result.isValid() && result.toBool();
}

QWidget *NewPinDialog::build(QWidget *context)
{
    auto *row = new QWidget(context);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    const LMoneyFieldSpec pinSpec{.hint = QStringLiteral("••••"),
                                  .keyboardType = LKeyboardType::number,
                                  .inputFilters = {fourDigitFilter()},
                                  .figureSize = 28,
                                  .obscured = true};
    // Both fields start as copies of pinSpec and differ in key, controller and what Enter does;
    // only the first asks for the focus.
    LMoneyFieldSpec first = pinSpec;
    first.fieldKey = QStringLiteral("nuevo-pin");
    first.controller = _pin;
    first.autofocus = true;
    first.onSubmitted = [row](const QString &) {
        // The second field doesn't exist yet when this handler is made, so it is looked up by name
        // at the key press. The name has to match second.fieldKey; otherwise Enter here moves
        // nowhere.
        if (auto *next = row->findChild<QWidget *>(QStringLiteral("nuevo-pin-otra-vez"))) {
            next->setFocus(Qt::OtherFocusReason);
        }
    };
    LMoneyFieldSpec second = pinSpec;
    second.fieldKey = QStringLiteral("nuevo-pin-otra-vez");
    second.controller = _again;
    second.onSubmitted = [this](const QString &) { save(); };
    rowLayout->addWidget(labelledPin(QStringLiteral("PIN nuevo"), std::move(first), row));
    rowLayout->addWidget(labelledPin(QStringLiteral("Otra vez"), std::move(second), row));

    _error =
        new LTextLabel(QString(), {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)});
    _error->setObjectName(QStringLiteral("nuevo-pin-error"));
    _error->setMaxLines(0);
    _error->hide();

    auto *saveButton = new LPrimaryButton({.key = QStringLiteral("nuevo-pin-guardar"),
                                           .label = QStringLiteral("Guardar PIN"),
                                           .onPressed = [this] { save(); },
                                           .keyHint = QStringLiteral("Enter"),
                                           .tone = LButtonTone::charge});
    // There is no Cancel among the actions: the way out without a new PIN is closing the dialog,
    // which show() reports as false.
    return new LDialog(
        {.key = QStringLiteral("nuevo-pin-dialogo"),
         .title = _cashier.name + QStringLiteral(", cambia tu PIN"),
         .subtitle = QStringLiteral("Entraste con un PIN temporal. Escoge el tuyo: sólo tú lo vas a "
                                    "saber, y es el que usarás desde ahora en todas las cajas, junto "
                                    "con tu número."),
         .icon = LIcons::key(),
         .tone = LTone::blue,
         .body = {row, _error},
         .actions = {saveButton},
         .maxWidth = 460});
}

void NewPinDialog::showError(const std::optional<QString> &error)
{
    showDialogMessage(_error, error);
}

void NewPinDialog::save()
{
    // Enter held down or pressed again while the PIN is being stored starts no second change.
    if (_saving) {
        return;
    }
    if (const std::optional<QString> problem = pinPairProblem(_pin->text(), _again->text())) {
        showError(problem);
        return;
    }
    // Set before store() starts, because the task runs at once up to its first suspension. If the
    // callback finished without suspending, store() would already have cleared the flag, and
    // setting it afterwards would block later saves.
    _saving = true;
    runDetached(store(_pin->text()), QStringLiteral("new-pin"));
}

QCoro::Task<> NewPinDialog::store(QString pin)
{
    // The await can outlast the dialog, so this pointer and the route are tested before members
    // are touched again.
    QPointer<NewPinDialog> alive{this};
    std::optional<QString> failure;
    try {
        // Called inside the try, so an exception thrown before a task exists is caught along with
        // one raised by the await.
        QCoro::Task<> changing = _changePin(_cashier.id, std::move(pin));
        co_await std::move(changing);
    } catch (const CashierRuleError &) {
        // Stands ahead of UserError so that a broken cashier rule gets this general sentence even
        // where it also counts as a UserError with a text of its own.
        failure = QStringLiteral("No se pudo guardar el PIN.");
    } catch (const UserError &error) {
        failure = error.userMessage();
    } catch (const std::exception &) {
        failure = QStringLiteral("No se pudo guardar el PIN.");
    }
    if (!alive || !_route || _route->isClosed()) {
        co_return;
    }
    _saving = false;
    if (failure) {
        showError(failure);
        co_return;
    }
    // Comes last, because closing may destroy this dialog along with its route.
    _route->close(true);
}
