#pragma once

#include "domain/cash/shift.h"
#include "ui/cash/shift_close_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

class CashierRepository;
class RegisterShell;
class ThermalPrinter;
struct ShiftCloseReport;

// Asks whether the shift may close while tickets wait in the held sales; true when none wait.
using HeldSalesCloseCheck = std::function<QCoro::Task<bool>(QPointer<QWidget> place)>;

// The warning over the register's held sales: "Cerrar el turno de todos modos" goes on, anything
// else stays.
QCoro::Task<bool> confirmCloseWithHeldTickets(QPointer<RegisterShell> shell);

// The shift close from its first question to the printed report: held sales, the drawers to count,
// the close screen over the shell, then the records, the sign-out and the report. True when the
// shift was closed. A refused recording is told in a toast and closes nothing.
QCoro::Task<bool> closeShiftFlow(QPointer<RegisterShell> shell, Shift shift,
                                 HeldSalesCloseCheck heldSales = {});

// What the cashier reads when the close could not be recorded: nothing of it was.
QString shiftCloseFailedText();

// What the close screen receives: drawers, breakdowns, subtitle, blind flag and PIN check, read from
// the register now. The result and cancel operations are left for the caller.
ShiftCloseScreenInput shiftCloseInput(RegisterShell &shell, const Shift &shift);

// The close's PIN: an active owner's or administrator's, else the shift's own cashier's
// (CashierRepository::shiftCloser).
QCoro::Task<bool> pinClosesShift(CashierRepository *cashiers, QString shiftCashierId, QString pin);

// Prints the report, once more when the first try fails; a second failure becomes a print incident
// with the printer's words, shown in the shell's notices until it prints or is let go. Returns
// whether it printed.
QCoro::Task<bool> printShiftCloseReport(QPointer<RegisterShell> shell, ThermalPrinter *printer,
                                        ShiftCloseReport report);
