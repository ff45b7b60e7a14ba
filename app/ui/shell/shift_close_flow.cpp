/*
 * Runs the close of a shift as one coroutine: the question about held sales, the counting screen,
 * the recording, then the sign-out and the printed report. The screen's callbacks feed a promise
 * that the coroutine awaits, so confirming, cancelling and losing the frame all arrive as one
 * optional result. The shell can go away during any wait, so it is held by QPointer and tested
 * again after each one. Recording is the dividing line: before it a failure returns false, after
 * it the flow returns true whatever happens to the report.
 */
#include "ui/shell/shift_close_flow.h"

#include "data/cash/cash_movement_repository.h"
#include "data/cashiers/cashier_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/held_sales/held_sales_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/shifts/shift_sales.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "session/register.h"
#include "ticket/shift_close_report.h"
#include "ticket/thermal_printer.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/shell/module_frame.h"
#include "ui/shell/pause_flows.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shift_close_recording.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

namespace {

// A blind close leaves out the sales by method, the taxes and the cash summaries, so the paper
// does not reveal what the drawer should have held. Without stored settings the business name is
// empty and the profile keeps its default. A note of spaces alone counts as no note.
ShiftCloseReport closeReport(Register &reg, const Shift &shift, const ShiftCloseResult &result, bool blind)
{
    const std::optional<BusinessSettings> settings = reg.settings().read();
    ShiftCloseReport::Figures figures;
    figures.businessName = settings ? settings->businessName : QString();
    figures.shiftId = shift.id;
    figures.cashierName = shift.cashierName;
    figures.openedAt = shift.openedAt;
    if (settings) {
        figures.profile = settings->profile;
    }
    if (!blind) {
        const ShiftSales sales = shiftSales(reg.database(), shift.id);
        figures.salesByMethod = sales.amountByMethod;
        figures.taxBreakdown = sales.taxBreakdown;
        for (const Currency &currency : reg.currencies().readCurrencies().all()) {
            figures.cashSummaries.push_back(reg.cashMovements().summary(shift.id, currency.code));
        }
    }
    const QString note = result.note.trimmed();
    return ShiftCloseReport::fromResult(result.counts, note.isEmpty() ? std::nullopt : std::optional(note),
                                        blind, std::move(figures),
                                        reg.clock().now().toDateTime().toLocalTime());
}

} // namespace

QCoro::Task<bool> confirmCloseWithHeldTickets(QPointer<RegisterShell> shell)
{
    if (!shell) {
        co_return false;
    }
    const std::optional<QString> warning = heldSalesCloseWarning(shell->reg().heldSales().list());
    if (!warning) {
        co_return true;
    }
    const LConfirmSpec spec{.title = QStringLiteral("Hay ventas en espera"),
                            .message = *warning,
                            .confirmLabel = QStringLiteral("Cerrar el turno de todos modos"),
                            .cancelLabel = QStringLiteral("Volver a cobrarlas"),
                            .cancelKey = QStringLiteral("espera-volver"),
                            .confirmKey = QStringLiteral("espera-cerrar-turno"),
                            .icon = LIcons::warning(),
                            .tone = LTone::amber};
    QCoro::Task<bool> answer = showLConfirmAsync(shell, spec);
    const bool confirmed = co_await std::move(answer);
    // The shell may have been destroyed while the dialog was open; a yes then no longer counts.
    co_return confirmed &&shell;
}

// Only whether someone matched is passed on, not who. The repository is a plain pointer and must
// live until the task ends.
QCoro::Task<bool> pinClosesShift(CashierRepository *cashiers, QString shiftCashierId, QString pin)
{
    QCoro::Task<std::optional<Cashier>> closer =
        cashiers->shiftCloser(std::move(shiftCashierId), std::move(pin));
    co_return (co_await std::move(closer)).has_value();
}

ShiftCloseScreenInput shiftCloseInput(RegisterShell &shell, const Shift &shift)
{
    Register &reg = shell.reg();
    const CurrencySetup setup = reg.currencies().readCurrencies();
    // Reconciling comes before the shift is read again, so the expected cash is taken from the
    // stored total after it and not from the caller's older copy. That copy serves only when no
    // shift is open any more.
    reg.shifts().reconcile(shift.id, setup.primary.code);
    const std::optional<Shift> open = reg.shifts().currentOpen();
    const qint64 expected = open ? open->cashTotal : shift.cashTotal;
    const CashRules rules = reg.settings().readCashRules();

    ShiftCloseScreenInput input;
    input.drawers.push_back(DrawerToClose{setup.primary, expected,
                                          journalBreakdown(reg.shifts().journal(shift.id)),
                                          rules.limitFor(setup.primary.code).maxAfterCut});
    // Additional currencies follow the primary one and take their balance and breakdown from the
    // cash movements, not from the journal.
    for (const Currency &currency : setup.additional) {
        input.drawers.push_back(
            DrawerToClose{currency, reg.cashMovements().balance(shift.id, currency.code),
                          summaryBreakdown(reg.cashMovements().summary(shift.id, currency.code)),
                          rules.limitFor(currency.code).maxAfterCut});
    }
    input.blind = isBlindCut(rules, shell.cashier());
    input.subtitle =
        shiftCloseSubtitle(shift.openedAt.toDateTime().toLocalTime(), shiftTicketCount(reg, shift.id));
    input.cashierName = shell.cashier() ? shell.cashier()->name : shift.cashierName;
    input.canPrint = shell.inputs().printer != nullptr;
    input.openingFloat = shift.openingFloat;
    CashierRepository *cashiers = &reg.cashiers();
    const QString shiftCashierId = shift.cashierId;
    // The lambda is not a coroutine itself: it hands its captures to one as parameters, which are
    // kept in that coroutine's own frame. The captured repository pointer requires the register to
    // outlive the screen.
    input.verifyPin = [cashiers, shiftCashierId](std::optional<qint64>, QString pin) {
        return pinClosesShift(cashiers, shiftCashierId, std::move(pin));
    };
    return input;
}

QCoro::Task<bool> closeShiftFlow(QPointer<RegisterShell> shell, Shift shift, HeldSalesCloseCheck heldSales)
{
    std::optional<ShiftCloseResult> result;
    bool blind = false;
    try {
        QCoro::Task<bool> held = heldSales ? heldSales(shell.data()) : confirmCloseWithHeldTickets(shell);
        if (!co_await std::move(held) || !shell) {
            co_return false;
        }
        ShiftCloseScreenInput input = shiftCloseInput(*shell, shift);
        // Kept apart because the input is moved into the screen, while the report needs the flag
        // after the close.
        blind = input.blind;

        // The answer travels through a future: the frame deletes itself as it closes, whichever
        // way it goes (confirmed, cancelled, Esc, a new gate of the shell).
        auto answer = std::make_shared<QPromise<std::optional<ShiftCloseResult>>>();
        answer->start();
        QFuture<std::optional<ShiftCloseResult>> closed = answer->future();
        // The first answer wins. Confirming settles the result and closes the frame, whose
        // destruction then settles with nothing; without this test that second call would write to
        // a finished promise.
        const auto settle = [answer](std::optional<ShiftCloseResult> answered) {
            if (!answer->future().isFinished()) {
                answer->addResult(std::move(answered));
                answer->finish();
            }
        };
        // The callbacks must exist before the screen, and the screen before its frame, so they
        // share a slot that is filled once the frame is pushed.
        auto frame = std::make_shared<QPointer<ModuleFrame>>();
        input.onClosed = [settle, frame](const ShiftCloseResult &confirmed) {
            settle(confirmed);
            if (*frame) {
                (*frame)->requestClose();
            }
        };
        // Cancelling settles nothing directly; the empty answer comes from the frame's
        // destruction.
        input.onCancel = [frame] {
            if (*frame) {
                (*frame)->requestClose();
            }
        };
        auto *screen = new ShiftCloseScreen(std::move(input));
        *frame = shell->push(screen, QStringLiteral("cierre-turno"));
        QObject::connect(*frame, &QObject::destroyed, [settle] { settle(std::nullopt); });

        result = co_await closed;
        if (!result || !shell) {
            co_return false;
        }
        // Read after the wait, so the close is recorded under whoever is signed in at
        // confirmation.
        const std::optional<Cashier> signedIn = shell->cashier();
        // One unit: when it fails nothing of the close is written and the shift stays open.
        recordShiftClose(shell->reg(), shift, *result, signedIn);
    } catch (const UserError &error) {
        if (shell) {
            showLToast(shell, error.userMessage(), LTone::red, std::chrono::seconds(8));
        }
        co_return false;
    } catch (const std::exception &) {
        if (shell) {
            showLToast(shell, shiftCloseFailedText(), LTone::red, std::chrono::seconds(8));
        }
        co_return false;
    }
    // The records are already written, so the answer is true even though the sign-out and the
    // report are skipped.
    if (!shell) {
        co_return true;
    }
    // The shift is closed from here on: what follows may fail, but never reads as a close refused.
    std::optional<ShiftCloseReport> report;
    try {
        // If this callback throws, the report is not built and nothing is printed, but the
        // sign-out below still runs.
        if (shell->inputs().onShiftClosed) {
            shell->inputs().onShiftClosed();
        }
        report = closeReport(shell->reg(), shift, *result, blind);
    } catch (const std::exception &) {
        showLToast(shell,
                   QStringLiteral("El turno quedó cerrado, pero no se pudo preparar el reporte del corte."),
                   LTone::amber, std::chrono::seconds(8));
    }
    ThermalPrinter *printer = shell->inputs().printer;
    // Signing out comes after the report is built and before printing, so a slow or failing
    // printer does not keep the cashier signed in.
    signOutCashier(*shell);
    if (printer != nullptr && result->print && report) {
        QCoro::Task<bool> printed = printShiftCloseReport(shell, printer, std::move(*report));
        co_await std::move(printed);
    }
    co_return true;
}

QString shiftCloseFailedText()
{
    return QStringLiteral("No se pudo cerrar el turno: no se anotó nada del corte y el turno sigue abierto. "
                          "Inténtalo otra vez.");
}

QCoro::Task<bool> printShiftCloseReport(QPointer<RegisterShell> shell, ThermalPrinter *printer,
                                        ShiftCloseReport report)
{
    const QPointer<ThermalPrinter> service(printer);
    QString failure;
    // The report is copied or read on each try and moved only after the loop, since a second try
    // needs it whole. If the first try fails and the second works, the result is true and no
    // incident is kept; if both fail, the second message is the one kept.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!shell || !service) {
            break;
        }
        QCoro::Task<TicketPrintResult> job = service->printShiftClose(report);
        const TicketPrintResult result = co_await std::move(job);
        if (result.status != TicketPrintStatus::failed) {
            co_return true;
        }
        failure = result.message;
    }
    // A report that failed stays with the printer until it prints or the cashier lets it go.
    if (service && !failure.isEmpty()) {
        service->keepShiftCloseIncident(std::move(report), failure);
    }
    co_return false;
}
