/*
 * Keeps drawers within the business's cash limits by measuring them, warning the cashier and
 * recording the withdrawals that bring them back. A charge enters through the pre-charge check,
 * which settles the credit right first and then walks the drawers over their limit, showing a
 * warning and a movement form for each. The form records through the same function that guards
 * ordinary withdrawals, and the drawers are measured again at the end. The dialogs suspend these
 * coroutines, so the shell is held weakly and tested again before it is used after a wait.
 */
#include "ui/shell/cash_limit_flow.h"

#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/settings/business_settings_repository.h"
#include "domain/base/errors.h"
#include "domain/sale/cart.h"
#include "session/register.h"
#include "ui/access/permission_gate.h"
#include "ui/cash/cash_movement_form.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_dialogs.h"

namespace {

// True when the cashier chooses to make the withdrawal, false for "Ahora no". The texts are made
// before the dialog and copied into its builder, so the builder does not depend on the entry.
QCoro::Task<bool> warn(QPointer<RegisterShell> shell, OverLimitEntry entry)
{
    const ForcedWithdrawalTexts texts = forcedWithdrawalTexts(entry);
    const LDialogBuilder builder = [texts](LRoute &route) -> QWidget * {
        QPointer<LRoute> target(&route);
        auto *body = new LTextLabel(texts.body, LTextStyle{.size = 14, .weight = 500});
        body->setObjectName(QStringLiteral("retiro-obligatorio-texto"));
        return new LDialog(LDialogSpec{
            .key = QStringLiteral("retiro-obligatorio-dialogo"),
            .title = texts.title,
            .subtitle = texts.subtitle,
            .icon = LIcons::warning(),
            .tone = LTone::amber,
            .body = {body},
            .actions = {answerButton(false, QStringLiteral("retiro-ahora-no"), QStringLiteral("Ahora no"),
                                     QStringLiteral("Esc"), target, false),
                        answerButton(true, QStringLiteral("retiro-obligatorio"),
                                     QStringLiteral("Hacer el retiro"), QStringLiteral("Enter"), target,
                                     true)},
            .maxWidth = 520});
    };
    QCoro::Task<bool> answer = askYes(shell.data(), builder);
    co_return co_await std::move(answer);
}

// The answer goes back to the form, while closing the route with true is what ends the wait in
// withdraw. A refused or failed recording leaves the route open, so the cashier can correct the
// form and try again.
QCoro::Task<bool> submitAndClose(QPointer<RegisterShell> shell, QPointer<QWidget> place, Cashier cashier,
                                 QString shiftId, CashMovementRequest request, QPointer<LRoute> route)
{
    QCoro::Task<bool> recording =
        recordDrawerWithdrawal(shell, place, std::move(cashier), std::move(shiftId), request);
    const bool recorded = co_await std::move(recording);
    // The route may have gone while a permission was being asked for; the recording still counts
    // and is still reported as true.
    if (recorded && route) {
        route->close(true);
    }
    co_return recorded;
}

// Expects a live shell, which forceWithdrawal has checked. True means a movement was recorded, not
// that it was large enough: the amount in the form is a proposal.
QCoro::Task<bool> withdraw(QPointer<RegisterShell> shell, Shift shift, Cashier cashier, OverLimitEntry entry)
{
    Register &reg = shell->reg();
    CashMovementFormInput form;
    form.showResulting = true;
    form.type = CashMovementType::withdrawal;
    form.reason = CashMovementReason::safeDrop;
    form.currency = entry.currency.code;
    // The smallest amount that satisfies the limit. With a balance of 1200 and a maximum of 1000
    // it proposes 200, leaving exactly 1000, which overLimit accepts.
    form.amount = entry.balance - entry.max;
    form.cashierName = cashier.name;
    // Gives the form the balance of each currency, not just the one over its limit, as the drawers
    // stand when it opens.
    for (const Currency &currency : reg.currencies().readCurrencies().all()) {
        form.currencies << currency.code;
        form.balances[currency.code] = reg.cashMovements().balance(shift.id, currency.code);
    }
    const QSize window = shell->size();
    const QString shiftId = shift.id;
    // The captures are copies, so the builder and the form's callbacks do not refer back to this
    // coroutine's locals.
    const LDialogBuilder builder = [shell, cashier, shiftId, form, window](LRoute &route) -> QWidget * {
        QPointer<LRoute> target(&route);
        auto *movementForm = new CashMovementForm(
            form,
            [shell, cashier, shiftId, target](CashMovementRequest request) {
                // The form is the place a refused right is asked for.
                QPointer<QWidget> place = target ? static_cast<QWidget *>(target.data()) : nullptr;
                return submitAndClose(shell, place, cashier, shiftId, std::move(request), target);
            },
            [target] {
                if (target) {
                    target->close(false);
                }
            });
        QWidget *centre = cashMovementSheet(movementForm, window);
        centre->setObjectName(QStringLiteral("retiro-obligatorio-forma"));
        return centre;
    };
    QCoro::Task<bool> answer = askYes(shell.data(), builder);
    co_return co_await std::move(answer);
}

} // namespace

// Reads the rules and balances afresh on each call, so calling it after a withdrawal shows the
// effect. The entries follow the order of the currency list.
std::vector<OverLimitEntry> overLimit(Register &reg, const QString &shiftId)
{
    const CashRules rules = reg.settings().readCashRules();
    if (!rules.hasLimits()) {
        return {};
    }
    std::vector<OverLimitEntry> entries;
    for (const Currency &currency : reg.currencies().readCurrencies().all()) {
        const std::optional<qint64> max = rules.limitFor(currency.code).maxInDrawer;
        // A currency without a maximum is unlimited, which differs from a maximum of zero, where
        // any positive balance is over.
        if (!max) {
            continue;
        }
        const qint64 balance = reg.cashMovements().balance(shiftId, currency.code);
        // Strictly above: with a maximum of 1000, a balance of 1000 passes and 1001 is listed.
        if (balance > *max) {
            entries.push_back(OverLimitEntry{balance, currency, *max});
        }
    }
    return entries;
}

// The amount asked for is the balance less the maximum, the same sum the form is prefilled with,
// so the two must change together. A balance of 1200 over a maximum of 1000 asks for at least 200.
ForcedWithdrawalTexts forcedWithdrawalTexts(const OverLimitEntry &entry)
{
    const Currency &currency = entry.currency;
    return ForcedWithdrawalTexts{
        QStringLiteral("Retiro obligatorio"),
        QStringLiteral("El cajón de ") + currency.plural.toLower()
            + QStringLiteral(" rebasó el máximo del negocio."),
        QStringLiteral("Hay ") + currency.formatWithCode(entry.balance) + QStringLiteral(" y el máximo es ")
            + currency.formatWithCode(entry.max) + QStringLiteral(". Retira por lo menos ")
            + currency.formatWithCode(entry.balance - entry.max) + QStringLiteral(" para seguir cobrando.")};
}

QCoro::Task<bool> recordDrawerWithdrawal(QPointer<RegisterShell> shell, QPointer<QWidget> place,
                                         Cashier cashier, QString shiftId, CashMovementRequest request)
{
    if (!shell) {
        co_return false;
    }
    // The forced withdrawal starts as a safe drop and so asks for no right; if the cashier changes
    // the reason in the form, the right is needed after all. Movements other than withdrawals are
    // not checked here.
    const bool needsRight = request.type == CashMovementType::withdrawal
                            && request.reason != CashMovementReason::safeDrop
                            && !cashier.can(CashierPermission::cashWithdrawal);
    if (needsRight) {
        // Asks over the form when there is one, otherwise over the shell.
        QCoro::Task<std::optional<Cashier>> gate =
            ensurePermission(place ? place : QPointer<QWidget>(shell.data()), cashier,
                             shell->reg().cashiers(), CashierPermission::cashWithdrawal);
        const std::optional<Cashier> allowed = co_await std::move(gate);
        // The shell may have been destroyed while the permission was being asked for, and the
        // recording below reaches through it.
        if (!allowed || !shell) {
            co_return false;
        }
    }
    // Failures end here as a toast and a false answer, so callers such as submitAndClose need no
    // handling of their own.
    try {
        CashMovementBook(shell->reg().cashMovements(), shell->reg().recorder()).record(request, shiftId);
    } catch (const UserError &error) {
        showLToast(shell, error.userMessage(), LTone::red);
        co_return false;
    } catch (const std::exception &) {
        showLToast(shell, QStringLiteral("No se pudo anotar el retiro; la caja quedó como estaba."),
                   LTone::red);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> forceWithdrawal(QPointer<RegisterShell> shell, Shift shift, Cashier cashier)
{
    if (!shell) {
        co_return false;
    }
    // The list is taken once, before the first dialog, so it fixes which drawers are visited and
    // the amounts proposed.
    const std::vector<OverLimitEntry> entries = overLimit(shell->reg(), shift.id);
    for (const OverLimitEntry &entry : entries) {
        QCoro::Task<bool> warned = warn(shell, entry);
        // The await comes first in the condition so that the shell is tested after the dialog,
        // when it may have gone.
        if (!co_await std::move(warned) || !shell) {
            co_return false;
        }
        QCoro::Task<bool> withdrawn = withdraw(shell, shift, cashier, entry);
        if (!co_await std::move(withdrawn) || !shell) {
            co_return false;
        }
    }
    shell->scheduleRefresh();
    // Measured again because a recorded withdrawal can be too small: taking 50 from 1200 leaves
    // 1150, still over 1000, and the answer is false.
    co_return overLimit(shell->reg(), shift.id).empty();
}

// None also comes back when the shell has gone, since there is nowhere left to show a refusal.
QCoro::Task<std::optional<QString>> preChargeRefusal(QPointer<RegisterShell> shell, QPointer<QWidget> place,
                                                     bool creditOn, Cashier cashier,
                                                     std::optional<Shift> shift)
{
    if (!shell) {
        co_return std::nullopt;
    }
    // Credit here means a customer on the ticket while credit is switched on; a customer with
    // credit off needs no right. This is settled before the drawer, so a refused credit sale does
    // not first put the cashier through a withdrawal.
    if (shell->cart().customerId() && creditOn && !cashier.can(CashierPermission::sellOnCredit)) {
        QCoro::Task<std::optional<Cashier>> asking =
            ensurePermission(place, cashier, shell->reg().cashiers(), CashierPermission::sellOnCredit);
        const std::optional<Cashier> allowed = co_await std::move(asking);
        if (!allowed) {
            co_return QStringLiteral("Sin autorización para fiar: quita el cliente (F8) o cobra de contado.");
        }
        if (!shell) {
            co_return std::nullopt;
        }
    }
    // Without a shift there is no drawer to measure. The test here avoids the withdrawal flow, and
    // its refresh, when no drawer is over.
    if (shift && place && !overLimit(shell->reg(), shift->id).empty()) {
        QCoro::Task<bool> withdrawing = forceWithdrawal(shell, *shift, cashier);
        const bool done = co_await std::move(withdrawing);
        if (!done) {
            co_return QStringLiteral(
                "El cajón rebasó el máximo de efectivo: haz el retiro para seguir cobrando.");
        }
    }
    co_return std::nullopt;
}
