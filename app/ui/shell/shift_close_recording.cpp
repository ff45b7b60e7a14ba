/*
 * Turns cash records into the lines and flags of the close screen, and hands the confirmed count
 * to the recorder. The primary drawer is broken down from journal entries and the other currencies
 * from a ready summary, both into the same kind of line, so the screen can treat them alike.
 * Nothing is kept between calls.
 */
#include "ui/shell/shift_close_recording.h"

#include "session/register_groups.h"
#include "ui/cash/cash_ledger.h"

namespace {

DrawerLine signedLine(const QString &label, qint64 amount)
{
    return DrawerLine{label, amount, amount < 0 ? DrawerLineTone::outflow : DrawerLineTone::inflow, true};
}

} // namespace

// Amounts keep the sign they have in the journal, and kinds not named here are left out. Movements
// and their cancellations are split by sign instead of netted: 500, -200 and -100 give "Entradas"
// 500 and "Salidas" -300, not a single 200.
std::vector<DrawerLine> journalBreakdown(const std::vector<JournalEntry> &journal)
{
    qint64 opening = 0;
    qint64 sales = 0;
    qint64 payments = 0;
    qint64 voids = 0;
    qint64 refunds = 0;
    qint64 inflows = 0;
    qint64 outflows = 0;
    for (const JournalEntry &entry : journal) {
        const QString &kind = entry.kind;
        if (kind == QLatin1String(JournalKind::opening)
            || kind == QLatin1String(JournalKind::balanceForward)) {
            opening += entry.amount;
        } else if (kind == QLatin1String(JournalKind::sale)) {
            sales += entry.amount;
        } else if (kind == QLatin1String(JournalKind::creditPayment)) {
            payments += entry.amount;
        } else if (kind == QLatin1String(JournalKind::saleVoid)) {
            voids += entry.amount;
        } else if (kind == QLatin1String(JournalKind::refund)) {
            refunds += entry.amount;
        } else if (kind == QLatin1String(JournalKind::movement)
                   || kind == QLatin1String(JournalKind::movementCancel)) {
            (entry.amount < 1 ? outflows : inflows) += entry.amount;
        }
    }
    // The opening float is listed even at zero; the other lines appear only when their sum is not
    // zero.
    std::vector<DrawerLine> lines{DrawerLine{QStringLiteral("Fondo inicial"), opening}};
    const std::pair<const char *, qint64> sums[] = {
        {"Ventas en efectivo", sales}, {"Abonos de clientes", payments}, {"Entradas", inflows},
        {"Cancelaciones", voids},      {"Devoluciones", refunds},        {"Salidas", outflows}};
    for (const auto &[label, sum] : sums) {
        if (sum != 0) {
            lines.push_back(signedLine(QString::fromUtf8(label), sum));
        }
    }
    return lines;
}

std::vector<DrawerLine> summaryBreakdown(const CashDrawerSummary &summary)
{
    std::vector<DrawerLine> lines{DrawerLine{QStringLiteral("Fondo inicial"), summary.openingFloat}};
    if (summary.fromSales != 0) {
        lines.push_back(DrawerLine{QStringLiteral("Ventas en efectivo"), summary.fromSales,
                                   DrawerLineTone::inflow, true});
    }
    if (summary.deposits != 0) {
        lines.push_back(
            DrawerLine{QStringLiteral("Entradas"), summary.deposits, DrawerLineTone::inflow, true});
    }
    if (summary.withdrawals != 0) {
        // The sign is forced, so a withdrawal total of 200 or -200 shows as -200 either way.
        lines.push_back(DrawerLine{QStringLiteral("Salidas"), -std::abs(summary.withdrawals),
                                   DrawerLineTone::outflow, true});
    }
    return lines;
}

QString shiftCloseSubtitle(const QDateTime &openedLocal, int saleCount)
{
    return QStringLiteral("Desde ") + shiftClockText(openedLocal) + QStringLiteral(" · ")
           + QString::number(saleCount)
           + (saleCount == 1 ? QStringLiteral(" ticket") : QStringLiteral(" tickets"));
}

int shiftTicketCount(Register &reg, const QString &shiftId)
{
    return ticketCountOf(cashLedgerOf(cashStoresOf(reg), shiftId));
}

bool isBlindCut(const CashRules &rules, const std::optional<Cashier> &signedIn)
{
    if (!rules.blindCut) {
        return false;
    }
    // With nobody signed in the cut stays blind, so the expected cash is hidden unless a known
    // role other than cashier is present.
    return !signedIn || signedIn->role == CashierRole::cashier;
}

// Errors are not caught here: they reach closeShiftFlow, which shows them and leaves the flow
// unclosed. The note goes in as typed; only the printed report trims it.
ClosedShift recordShiftClose(Register &reg, const Shift &shift, const ShiftCloseResult &result,
                             const std::optional<Cashier> &signedIn)
{
    return ShiftRecorder(shiftStoresOf(reg))
        .close(shift, ShiftToClose{result.counts, result.note, result.floatLeft, result.leftInDrawer},
               signedIn);
}
