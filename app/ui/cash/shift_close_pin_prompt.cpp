/*
 * Asks for a PIN in a dialog and lets a close go ahead only when a check function accepts it.
 * shiftClosePinCheck builds that function over the cashier store, and the prompt knows it only as
 * a coroutine that yields a bool. Typing the fourth digit or submitting the field leads to
 * submit(), which starts checkAsync. An accepted PIN closes the route with the PIN as its value,
 * Cancel closes it without one, and a failure empties the field for another try.
 */
#include "ui/cash/shift_close_pin_prompt.h"

#include "data/cashiers/cashier_repository.h"
#include "domain/base/user_error.h"
#include "ui/cash/cash_widgets.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// The strings come in by value because the coroutine may suspend at the lookup; its frame then
// holds its own copies, where references could outlive what they point to.
QCoro::Task<bool> pinMayClose(CashierRepository *cashiers, QString shiftCashierId, QString pin)
{
    const std::optional<Cashier> person = co_await cashiers->findByPin(pin);
    if (!person || !person->active) {
        co_return false;
    }
    co_return person->id == shiftCashierId || person->role == CashierRole::owner
        || person->role == CashierRole::admin;
}

// Judges an edit as a whole and returns the old text when it is refused. Pasting "12a4" or a fifth
// digit therefore changes nothing, rather than being trimmed to fit.
QString digitsOnly(const QString &before, const QString &after)
{
    if (after.size() > 4) {
        return before;
    }
    for (const QChar character : after) {
        if (!character.isDigit()) {
            return before;
        }
    }
    return after;
}

} // namespace

ShiftPinCheck shiftClosePinCheck(CashierRepository &cashiers, const QString &shiftCashierId)
{
    // The person number is ignored, as the PIN alone finds the cashier. The lambda keeps a bare
    // pointer to the store, so the store must outlive each copy of this function.
    return [repository = &cashiers, shiftCashierId](std::optional<qint64>, QString pin) {
        return pinMayClose(repository, shiftCashierId, std::move(pin));
    };
}

ShiftClosePinPrompt::ShiftClosePinPrompt(ShiftPinCheck verify, LRoute &route, QWidget *parent)
    : QWidget(parent)
    , _verify(std::move(verify))
    , _route(route)
    , _pin(new LTextController(QString(), this))
    , _error(cashLine(QString(), cashText(600, LPalette::danger, 12.5), QStringLiteral("pin-error")))
{
    setObjectName(QStringLiteral("pin-corte"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new LMoneyField(LMoneyFieldSpec{.fieldKey = QStringLiteral("pin"),
                                                      .controller = _pin,
                                                      .label = QStringLiteral("Tu PIN"),
                                                      .autofocus = true,
                                                      .onChanged =
                                                          [this](const QString &text) {
                                                              _error->setText(QString());
                                                              if (text.size() == 4) {
                                                                  submit();
                                                              }
                                                          },
                                                      .onSubmitted = [this](const QString &) { submit(); },
                                                      .keyboardType = LKeyboardType::number,
                                                      .inputFilters = {digitsOnly},
                                                      .obscured = true}));
    column->addWidget(_error);
    auto *cancel = new LSecondaryButton(LSecondaryButtonSpec{.key = QStringLiteral("pin-cancelar"),
                                                             .label = QStringLiteral("Cancelar"),
                                                             .onPressed = [this] { _route.close(); },
                                                             .keyHint = QStringLiteral("Esc")});
    auto *dialog = new LDialog(
        LDialogSpec{.key = QStringLiteral("pin-corte-dialogo"),
                    .title = QStringLiteral("Confirma con tu PIN"),
                    .subtitle = QStringLiteral("Los del cajero del turno o los de un administrador"),
                    .icon = LIcons::lock(),
                    .tone = LTone::blue,
                    .body = {body},
                    .actions = {cancel},
                    .footerNote = QStringLiteral("Se cierra el turno en cuanto el PIN es correcto."),
                    .maxWidth = 440});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
}

void ShiftClosePinPrompt::submit()
{
    // The fourth digit already submits, so a quick Enter would start a second check of the same
    // PIN and could count twice towards the lock-out.
    if (_checking || _pin->text().size() != 4) {
        return;
    }
    checkAsync(_pin->text());
}

QCoro::Task<> ShiftClosePinPrompt::checkAsync(QString pin)
{
    _checking = true;
    // The dialog can be closed or destroyed while the check is suspended. Both guards are taken
    // before the wait and read after it, ahead of any member.
    QPointer<ShiftClosePinPrompt> alive{this};
    QPointer<LRoute> route{&_route};
    bool accepted = false;
    QString failure;
    try {
        accepted = co_await _verify(std::nullopt, pin);
        if (!accepted) {
            failure = QStringLiteral("PIN incorrecto");
        }
    } catch (const UserError &error) {
        failure = error.userMessage();
    } catch (const std::exception &) {
        failure = QStringLiteral("No se pudo revisar el PIN. Inténtalo otra vez.");
    }
    if (!alive || !route || route->isClosed()) {
        co_return;
    }
    // Released before the outcome is handled, or a refused PIN would leave submit() blocked for
    // the next try.
    _checking = false;
    if (accepted) {
        route->close(pin);
        co_return;
    }
    showError(failure);
}

void ShiftClosePinPrompt::showError(const QString &text)
{
    // The field is emptied before the message is set, because the field's change handler wipes the
    // error line and would erase the message if clearing the text runs it.
    _pin->setText(QString());
    _error->setText(text);
}
