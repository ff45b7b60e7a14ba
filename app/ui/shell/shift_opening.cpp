/*
 * Turns what the open-shift screen collected into a recorded shift. openShift() wraps
 * recordShiftOpening(), so exceptions from the recorder become toasts and a plain true or false
 * instead of reaching the screen.
 */
#include "ui/shell/shift_opening.h"

#include "domain/base/errors.h"
#include "session/register_groups.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/shell/register_shell.h"

Shift recordShiftOpening(Register &reg, const Cashier &cashier, qint64 openingFloat,
                         const std::vector<OpeningForeignCash> &foreign)
{
    std::vector<ForeignFloat> floats;
    floats.reserve(foreign.size());
    for (const OpeningForeignCash &cash : foreign) {
        floats.push_back(ForeignFloat{cash.currency.code, cash.amount, cash.rate});
    }
    return ShiftRecorder(shiftStoresOf(reg)).open(cashier, openingFloat, floats);
}

bool openShift(RegisterShell &shell, const Cashier &cashier, qint64 openingFloat,
               const std::vector<OpeningForeignCash> &foreign)
{
    bool opened = false;
    try {
        recordShiftOpening(shell.reg(), cashier, openingFloat, foreign);
        // Reached when nothing was thrown, so false stands for either kind of failure below.
        opened = true;
    } catch (const UserError &error) {
        showLToast(&shell, error.userMessage(), LTone::red, std::chrono::seconds(8));
    } catch (const std::exception &) {
        showLToast(&shell, QStringLiteral("No se pudo abrir el turno. Inténtalo otra vez."), LTone::red,
                   std::chrono::seconds(8));
    }
    // Runs after a refusal too; the result is kept in a local so that the refresh comes before the
    // return.
    shell.refresh();
    return opened;
}
