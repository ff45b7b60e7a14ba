/*
 * Carries a cashier in and out of the register around a pause. signOutCashier parks the ticket and
 * stores a pause when the open shift is the cashier's own; admitCashier later reads that pause,
 * ends it and has welcomeBack list what others charged meanwhile, with an optional drawer count.
 * The link between the two is kept in the drawer store, not here. The remaining functions word and
 * ask the questions before leaving the sale screen or turning the register into a price checker.
 * The dialog flows are coroutines that hold their widget through a QPointer, because it may be
 * gone when they resume.
 */
#include "ui/shell/pause_flows.h"

#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/drawer/drawer_repository.h"
#include "data/held_sales/held_sales_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/cash/drawer_count.h"
#include "domain/sale/cart.h"
#include "l10n/money_format.h"
#include "session/register.h"
#include "ui/cash/denomination_grid.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_dialogs.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {

// With no settings or with shifts switched off this answers none, even if a shift is still stored
// as open. Sign-in then refuses nobody and sign-out leaves no pause.
std::optional<Shift> openShiftOf(Register &reg)
{
    const std::optional<BusinessSettings> settings = reg.settings().read();
    if (!settings || !settings->shiftsEnabled) {
        return std::nullopt;
    }
    return reg.shifts().currentOpen();
}

// Starts the flow and returns at its first suspension. The inner lambda captures nothing and takes
// everything as parameters: those are moved into the coroutine's frame, while captures would die
// with the temporary lambda at the end of the statement.
void runWelcomeBack(QPointer<RegisterShell> shell, Cashier cashier, Shift shift,
                    std::vector<ChargeByOther> charges)
{
    // Nobody awaits it: whatever goes wrong ends here, not in the event loop.
    [](QPointer<RegisterShell> target, Cashier who, Shift open,
       std::vector<ChargeByOther> list) -> QCoro::Task<> {
        try {
            QCoro::Task<> flow = welcomeBack(target, std::move(who), std::move(open), std::move(list));
            co_await std::move(flow);
        } catch (const std::exception &) {
            if (target) {
                showLToast(target, QStringLiteral("No se pudo anotar el conteo del cajón."), LTone::red);
            }
        }
    }(std::move(shell), std::move(cashier), std::move(shift), std::move(charges));
}

// True when the cashier finishes with "Listo". The count is shared so that the caller can still
// read the total once the dialog and its grids are gone.
QCoro::Task<bool> countDrawer(QPointer<RegisterShell> shell, std::shared_ptr<DrawerCount> count)
{
    const LDialogBuilder builder = [count](LRoute &route) -> QWidget * {
        // The route is held weakly: a press after it has gone finds a null pointer and does
        // nothing.
        QPointer<LRoute> target(&route);
        // Made with an empty label because relabel needs the button to exist first; the call right
        // after relabel's definition fills in the starting total.
        auto *done = new LPrimaryButton(LPrimaryButtonSpec{
            .key = QStringLiteral("pausa-conteo-listo"), .label = QString(), .onPressed = [target] {
                if (target) {
                    target->close(true);
                }
            }});
        // The grids receive this function too, so the button can follow the count. Each call
        // passes a fresh spec, so the key and the press handler have to be given again along with
        // the label.
        const auto relabel = [done, count, target] {
            done->setSpec(LPrimaryButtonSpec{.key = QStringLiteral("pausa-conteo-listo"),
                                             .label = QStringLiteral("Listo · ")
                                                      + count->currency().formatWithCode(count->counted()),
                                             .onPressed = [target] {
                                                 if (target) {
                                                     target->close(true);
                                                 }
                                             }});
        };
        relabel();
        QList<QWidget *> body;
        const Currency &currency = count->currency();
        // A currency without bills, or without coins, gets no grid for them.
        if (!currency.bills().empty()) {
            body.append(new DenominationGrid(*count, currency.bills(), true, relabel));
        }
        if (!currency.coins().empty()) {
            body.append(new DenominationGrid(*count, currency.coins(), false, relabel));
        }
        return new LDialog(LDialogSpec{
            .key = QStringLiteral("pausa-conteo"),
            .title = QStringLiteral("Contar el cajón"),
            .subtitle = QStringLiteral("Billete por billete; el resultado lo revisa el dueño."),
            .icon = LIcons::info(),
            .tone = LTone::amber,
            .body = body,
            .actions = {answerButton(false, QStringLiteral("pausa-conteo-cancelar"),
                                     QStringLiteral("Cancelar"), QStringLiteral("Esc"), target, false),
                        done},
            .maxWidth = 720});
    };
    QCoro::Task<bool> answer = askYes(shell.data(), builder);
    co_return co_await std::move(answer);
}

} // namespace

QString signInRefusalText(const QString &shiftCashierName)
{
    return QStringLiteral("Esta caja tiene abierto el turno de ") + shiftCashierName
           + QStringLiteral(". Sólo ") + shiftCashierName
           + QStringLiteral(" o un administrador pueden entrar; cuando haga su corte, podrás abrir el tuyo.");
}

bool admitCashier(RegisterShell &shell, const Cashier &cashier)
{
    Register &reg = shell.reg();
    const std::optional<Shift> shift = openShiftOf(reg);
    const bool ownerOrAdmin = cashier.role == CashierRole::owner || cashier.role == CashierRole::admin;
    // With Ana's shift open, Ana, an owner or an administrator passes and any other cashier is
    // turned away. The refusal comes before the pause is touched, so a refused attempt leaves it
    // in place.
    if (shift && shift->cashierId != cashier.id && !ownerOrAdmin) {
        showLToast(&shell, signInRefusalText(shift->cashierName), LTone::red, std::chrono::seconds(8));
        shell.refuseSignIn();
        return false;
    }
    const std::optional<RegisterPause> pause = reg.drawer().readPause();
    // An owner or administrator who enters during someone else's pause does not end it, so the
    // paused cashier still gets the welcome back later.
    const bool resumesOwnPause = pause && pause->cashierId == cashier.id;
    if (resumesOwnPause) {
        reg.drawer().resume();
    }
    // The pause was copied before it was ended, so its start time is still at hand for the query.
    // Without an open shift the list stays empty and no welcome is shown.
    std::vector<ChargeByOther> charges;
    if (resumesOwnPause && shift) {
        charges = reg.drawer().chargesByOthers(cashier.id, shift->id, pause->pausedAt);
    }
    shell.signIn(cashier);
    if (!charges.empty()) {
        // The shell is also the timer's context, so the call is dropped if the shell is destroyed
        // first. The lambda copies its values because the cashier reference and the locals do not
        // outlast this function.
        QPointer<RegisterShell> alive(&shell);
        // After the sale screen has been drawn, so the dialog stands over it.
        QTimer::singleShot(0, &shell, [alive, cashier, shift = *shift, charges] {
            runWelcomeBack(alive, cashier, shift, charges);
        });
    }
    return true;
}

QString chargeByOtherLine(const ChargeByOther &charge, const CurrencyCatalog &currencies)
{
    QString line = charge.cashierName + QStringLiteral(" cobró ") + QString::number(charge.saleCount)
                   + (charge.saleCount == 1 ? QStringLiteral(" ticket: ") : QStringLiteral(" tickets: "))
                   + formatMoneyCode(charge.cashCharged, currencies) + QStringLiteral(" en efectivo");
    // When otherCharged is 0 the sentence ends after the cash part. In the part above, a saleCount
    // of 1 reads "ticket" and 2 reads "tickets".
    if (charge.otherCharged >= 1) {
        line += QStringLiteral(" y ") + formatMoneyCode(charge.otherCharged, currencies)
                + QStringLiteral(" con otras formas de pago");
    }
    return line + QLatin1Char('.');
}

QCoro::Task<> welcomeBack(QPointer<RegisterShell> shell, Cashier cashier, Shift shift,
                          std::vector<ChargeByOther> charges)
{
    if (charges.empty() || !shell) {
        co_return;
    }
    // The texts are made now, while the shell is known to be there, so the dialog builder needs
    // neither the shell nor the catalog.
    QStringList lines;
    for (const ChargeByOther &charge : charges) {
        lines << chargeByOtherLine(charge, shell->reg().currencyCatalog());
    }
    const LDialogBuilder builder = [lines](LRoute &route) -> QWidget * {
        QPointer<LRoute> target(&route);
        QList<QWidget *> body;
        for (const QString &line : lines) {
            auto *label = new LTextLabel(line, LTextStyle{.size = 14, .weight = 500});
            label->setObjectName(QStringLiteral("pausa-cobro"));
            body.append(label);
        }
        body.append(new LNote(
            QStringLiteral("Ese efectivo ya está en tu cajón. Si quieres, cuéntalo para confirmarlo."),
            LTone::neutral));
        return new LDialog(LDialogSpec{
            .key = QStringLiteral("pausa-bienvenida"),
            .title = QStringLiteral("Mientras estabas en pausa"),
            .icon = LIcons::info(),
            .tone = LTone::blue,
            .body = body,
            .actions = {answerButton(false, QStringLiteral("pausa-contar"), QStringLiteral("Contar el cajón"),
                                     {}, target, true),
                        answerButton(true, QStringLiteral("pausa-enterado"), QStringLiteral("Enterado"),
                                     QStringLiteral("Enter"), target, false)},
            .maxWidth = 520});
    };
    // True means "Contar el cajón"; "Enterado" ends the flow with nothing recorded.
    QCoro::Task<bool> wantsCount = askYes(shell.data(), builder);
    // The shell may be destroyed while a dialog is open, so it is tested again after each await
    // and before it is used.
    if (!co_await std::move(wantsCount) || !shell) {
        co_return;
    }
    // The expected amount is the shift's balance in the primary currency. It is read once, before
    // the count opens, so the recorded check and the toast compare against the same figure.
    const Currency primary = shell->reg().currencies().readCurrencies().primary;
    const qint64 expected = shell->reg().cashMovements().balance(shift.id, primary.code);
    auto count = std::make_shared<DrawerCount>(primary, expected);
    QCoro::Task<bool> counted = countDrawer(shell, count);
    if (!co_await std::move(counted) || !shell) {
        co_return;
    }
    // Recorded whether or not it matches, while a cancelled count has already returned above. With
    // 500 expected, counting 480 stores both numbers and shows the amber toast; counting exactly
    // 500 shows the green one.
    shell->reg().drawer().recordCheck(cashier.name, count->counted(), expected, shift.id);
    if (count->counted() == expected) {
        showLToast(shell, QStringLiteral("Cuadra: el cajón trae lo que debe."), LTone::green);
    } else {
        showLToast(shell, QStringLiteral("Quedó anotado; el dueño lo revisa en tu corte."), LTone::amber);
    }
}

void signOutCashier(RegisterShell &shell)
{
    Register &reg = shell.reg();
    const std::optional<Shift> shift = openShiftOf(reg);
    // This may refer to the shell's own cashier, so everything that reads it has to run before
    // signOut.
    const std::optional<Cashier> &cashier = shell.cashier();
    if (cashier && shift && shift->cashierId == cashier->id) {
        // The ticket is parked before the pause is stored: if holding it throws, no pause is left
        // behind and the cashier stays signed in.
        if (!shell.cart().isEmpty()) {
            // Holding empties the cart.
            reg.heldSales().hold(shell.cart(), QStringLiteral("Pausa de ") + cashier->name, shift->id);
        }
        reg.drawer().pause(cashier->id, cashier->name, shift->id);
    }
    shell.signOut();
}

LConfirmSpec exitConfirmation(SaleExit exit, bool cartHasLines)
{
    LConfirmSpec spec{.cancelLabel = QStringLiteral("Cancelar"),
                      .cancelKey = QStringLiteral("salir-cancelar"),
                      .confirmKey = QStringLiteral("salir-confirmar"),
                      .icon = LIcons::warning(),
                      .tone = LTone::blue};
    // The cases fill in what differs: title, message and confirm label. There is no default, so a
    // new way out needs its own case or those texts stay unset. The cart matters to the pause
    // alone, since that is the exit whose message speaks of the ticket.
    switch (exit) {
    case SaleExit::pause:
        spec.title = QStringLiteral("¿Pausar la caja?");
        spec.message = QStringLiteral(
            "El turno sigue abierto. Solo tú, un administrador o el dueño pueden volver a entrar.");
        if (cartHasLines) {
            spec.message += QStringLiteral(" Este ticket queda en espera.");
        }
        spec.confirmLabel = QStringLiteral("Pausar caja");
        break;
    case SaleExit::signOut:
        spec.title = QStringLiteral("¿Cerrar sesión?");
        spec.message = QStringLiteral("Vas a regresar a la pantalla de acceso.");
        spec.confirmLabel = QStringLiteral("Cerrar sesión");
        break;
    case SaleExit::switchCashier:
        spec.title = QStringLiteral("Cambiar de cajero");
        spec.message = QStringLiteral("Regresa al inicio sin cerrar el turno.");
        spec.confirmLabel = QStringLiteral("Cambiar de cajero");
        break;
    }
    return spec;
}

QCoro::Task<bool> confirmExit(QPointer<QWidget> place, SaleExit exit, bool cartHasLines)
{
    // A place that has already gone counts as a no, so the caller does not leave the sale screen.
    if (!place) {
        co_return false;
    }
    // As a local of the coroutine the spec lives in its frame until the answer arrives, even if
    // the dialog keeps a reference to it.
    const LConfirmSpec spec = exitConfirmation(exit, cartHasLines);
    QCoro::Task<bool> answer = showLConfirmAsync(place, spec);
    co_return co_await std::move(answer);
}

// Only asks: turning the register into a price checker is left to the caller.
QCoro::Task<bool> confirmKiosk(QPointer<QWidget> place)
{
    const LDialogBuilder builder = [](LRoute &route) -> QWidget * {
        QPointer<LRoute> target(&route);
        return new LDialog(LDialogSpec{
            .key = QStringLiteral("kiosk-dialogo"),
            .title = QStringLiteral("Usar este equipo como verificador"),
            .subtitle = QStringLiteral("Sólo mostrará precios; aquí ya no se podrá vender."),
            .icon = LIcons::info(),
            .tone = LTone::blue,
            .body = {new LNote(
                QStringLiteral("Para volver a caja: botón «Salir» arriba a la derecha (o Esc) y el "
                               "número y PIN de un administrador o del dueño."),
                LTone::neutral)},
            .actions = {answerButton(false, QStringLiteral("kiosk-cancelar"), QStringLiteral("Cancelar"),
                                     QStringLiteral("Esc"), target, false),
                        answerButton(true, QStringLiteral("kiosk-confirm"),
                                     QStringLiteral("Usar como verificador"), {}, target, true)},
            .maxWidth = 520});
    };
    QCoro::Task<bool> answer = askYes(place, builder);
    co_return co_await std::move(answer);
}
