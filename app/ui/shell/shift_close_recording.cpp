#include "ui/shell/shift_close_recording.h"

#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/drawer/drawer_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/base/errors.h"
#include "session/register.h"
#include "ui/cash/cash_movement_book.h"
#include "ui/theme/money_format.h"

#include <QStringList>

namespace {

DrawerLine signedLine(const QString &label, qint64 amount)
{
    return DrawerLine{label, amount, amount < 0 ? DrawerLineTone::outflow : DrawerLineTone::inflow, true};
}

QString clockText(const QDateTime &local)
{
    // The hour as a plain number: 9:05, not 09:05.
    return QString::number(local.time().hour()) + QLatin1Char(':')
           + QStringLiteral("%1").arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

} // namespace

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
        lines.push_back(DrawerLine{QStringLiteral("Salidas"), -std::abs(summary.withdrawals),
                                   DrawerLineTone::outflow, true});
    }
    return lines;
}

QString shiftCloseSubtitle(const QDateTime &openedLocal, int saleCount)
{
    return QStringLiteral("Desde ") + clockText(openedLocal) + QStringLiteral(" · ")
           + QString::number(saleCount)
           + (saleCount == 1 ? QStringLiteral(" ticket") : QStringLiteral(" tickets"));
}

bool isBlindCut(const CashRules &rules, const std::optional<Cashier> &signedIn)
{
    if (!rules.blindCut) {
        return false;
    }
    return !signedIn || signedIn->role == CashierRole::cashier;
}

QString drawerCheckSentence(const DrawerCheck &check, const CurrencyCatalog &currencies)
{
    return QStringLiteral("Arqueo de ") + check.by + QStringLiteral(" (")
           + clockText(check.at.toDateTime().toLocalTime()) + QStringLiteral("): contó ")
           + formatMoneyCode(check.counted, currencies) + QStringLiteral(", debía haber ")
           + formatMoneyCode(check.expected, currencies) + QLatin1Char('.');
}

ShiftCloseRecord recordShiftClose(Register &reg, const Shift &shift, const ShiftCloseResult &result,
                                  const std::optional<Cashier> &signedIn)
{
    // Both refusals come before anything is written: a shortage recorded against a shift that
    // can no longer close would stay in the journal with no cut to explain it.
    Json payload = result.toPayload(shift.id);
    const std::optional<Shift> open = reg.shifts().currentOpen();
    if (!open || open->id != shift.id) {
        throw StateError(QStringLiteral("El turno ya no está abierto; no se anotó nada del corte."));
    }
    const qint64 counted = result.counts.front().counted();
    std::optional<CashMovement> shortage =
        CashMovementBook(reg.cashMovements(), reg.recorder()).recordShortage(counted, shift.id);
    const Shift closed = reg.shifts().close(shift.id, counted);

    payload["countedCash"] = closed.countedCash.value_or(counted);
    payload["floatLeft"] = result.floatLeft;
    payload["expectedCash"] = closed.expectedCash.value_or(0);
    if (signedIn) {
        payload["cashierId"] = signedIn->id.toStdString();
        payload["cashierName"] = signedIn->name.toStdString();
    }
    const std::vector<DrawerCheck> checks = reg.drawer().checks(shift.id);
    if (!checks.empty()) {
        QStringList parts;
        if (!result.note.trimmed().isEmpty()) {
            parts << result.note.trimmed();
        }
        for (const DrawerCheck &check : checks) {
            parts << drawerCheckSentence(check, reg.currencyCatalog());
        }
        payload["note"] = parts.join(QLatin1Char(' ')).toStdString();
    }
    const Event event = reg.record(EventType::shiftClosed, std::move(payload));

    std::map<QString, qint64> left(result.leftInDrawer.begin(), result.leftInDrawer.end());
    if (left.empty()) {
        left[reg.currencies().readCurrencies().primary.code] = result.floatLeft;
    }
    reg.drawer().setBalance(left, signedIn ? signedIn->name : shift.cashierName);
    reg.drawer().resume();
    return ShiftCloseRecord{closed, std::move(shortage), event};
}
