/*
 * Holds the state of a shift close apart from the widgets: the current step, the confirmed
 * drawers, the float text and the note. The screen moves it with confirmCurrent, countNextPending
 * and goToStep, then reads texts and amounts that are worked out afresh on each call. A close runs
 * beginClose first and accept after the PIN; accept marks the object busy, which makes later
 * beginClose calls return false. Drawer 0 is the primary one and the only one with a typed float.
 */
#include "ui/cash/shift_close_logic.h"

#include "domain/base/money.h"
#include "domain/base/typed_number.h"
#include "l10n/word_lists.h"
#include "ui/cash/cash_texts.h"

#include <algorithm>

ShiftCloseLogic::ShiftCloseLogic(std::vector<DrawerToClose> drawers, qint64 openingFloat, bool blind,
                                 bool canPrint)
    : _drawers(std::move(drawers))
    , _floatText(plainAmountText(openingFloat))
    , _blind(blind)
    , _canPrint(canPrint)
{
    Q_ASSERT_X(!_drawers.empty(), "ShiftCloseLogic", "a close always has the primary drawer");
    // Counts are added in drawer order, so one index reaches a drawer and its count in both
    // vectors.
    for (const DrawerToClose &drawer : _drawers) {
        _counts.emplace_back(drawer.currency, drawer.expectedCash);
    }
}

qint64 ShiftCloseLogic::floatLeft() const
{
    const TypedNumber typed = readTypedNumber(_floatText);
    qint64 cents = 0;
    if (typed.ok() && *typed.value > 0) {
        // Rounding matters because 19.99 * 100.0 is slightly under 1999 in floating point, and
        // cutting it off would lose a cent. A typed 500.5 gives 50050 cents; a cap of 40000 brings
        // it to 40000, and a count of 35000 then brings it to 35000.
        cents = roundToInt64(*typed.value * 100.0);
    }
    const auto &cap = _drawers.front().maxAfterCut;
    if (cap && *cap < cents) {
        cents = *cap;
    }
    // What the next shift finds is what was counted at most: the closing event says the same.
    return std::min(cents, std::max<qint64>(count(0).counted(), 0));
}

QString ShiftCloseLogic::floatShownText() const
{
    // Only the count replaces the typed text here. The business cap leaves the text as it is and
    // is told by floatLimitText instead.
    const TypedNumber typed = readTypedNumber(_floatText);
    const qint64 counted = std::max<qint64>(count(0).counted(), 0);
    if (typed.ok() && roundToInt64(*typed.value * 100.0) > counted) {
        return plainAmountText(counted);
    }
    return _floatText;
}

QString ShiftCloseLogic::floatLimitText() const
{
    const DrawerToClose &primary = _drawers.front();
    const qint64 counted = std::max<qint64>(count(0).counted(), 0);
    const TypedNumber typed = readTypedNumber(_floatText);
    // The count is given as the reason only when it is the tighter limit. With 50000 typed and
    // 35000 counted, a cap of 40000 gives the first text, but a cap of 30000 gives the business
    // rule.
    const bool aboveCounted = typed.ok() && roundToInt64(*typed.value * 100.0) > counted
                              && (!primary.maxAfterCut || counted < *primary.maxAfterCut);
    if (aboveCounted) {
        return QStringLiteral("Se deja lo que contaste: ") + primary.currency.formatWithCode(counted);
    }
    if (primary.maxAfterCut) {
        return QStringLiteral("Se pueden dejar hasta ")
               + primary.currency.formatWithCode(*primary.maxAfterCut)
               + QStringLiteral(" (regla del negocio)");
    }
    return {};
}

qint64 ShiftCloseLogic::leftIn(int index) const
{
    // Drawers other than the primary have no float, so their whole count stays unless a cap cuts
    // it: 12000 counted with a cap of 10000 leaves 10000 and withdraws 2000, and without a cap
    // nothing is withdrawn.
    qint64 left = count(index).counted();
    if (index == 0) {
        left = floatLeft();
    }
    if (const auto &cap = drawer(index).maxAfterCut) {
        left = std::min(left, *cap);
    }
    return std::max<qint64>(left, 0);
}

qint64 ShiftCloseLogic::withdrawalOf(int index) const
{
    return std::max<qint64>(count(index).counted() - leftIn(index), 0);
}

bool ShiftCloseLogic::closable() const
{
    for (int index = 0; index < drawerCount(); ++index) {
        // The drawer on screen counts as done, since beginClose confirms it when the close starts.
        // pendingLabels uses the same test, so its list is empty exactly when this returns true.
        if (!isConfirmed(index) && index != _step) {
            return false;
        }
    }
    return true;
}

QStringList ShiftCloseLogic::pendingLabels() const
{
    QStringList labels;
    for (int index = 0; index < drawerCount(); ++index) {
        if (!isConfirmed(index) && index != _step) {
            labels << drawer(index).currency.plural;
        }
    }
    return labels;
}

void ShiftCloseLogic::goToStep(int step)
{
    // Moving this way confirms nothing, so a drawer left through its step chip stays pending.
    _step = std::clamp(step, 0, closeStep());
}

void ShiftCloseLogic::confirmCurrent()
{
    if (!isDrawerStep()) {
        return;
    }
    _confirmed.insert(_step);
    int next = _step + 1;
    // Looks forward only. With three drawers, the third confirmed and the first skipped,
    // confirming the second lands on the close step; countNextPending then leads back to the
    // first.
    while (next < drawerCount() && isConfirmed(next)) {
        ++next;
    }
    _step = next;
}

void ShiftCloseLogic::countNextPending()
{
    if (isDrawerStep()) {
        _confirmed.insert(_step);
    }
    for (int index = 0; index < drawerCount(); ++index) {
        if (!isConfirmed(index)) {
            _step = index;
            return;
        }
    }
}

bool ShiftCloseLogic::beginClose()
{
    if (!closable() || _busy) {
        return false;
    }
    // This confirmation stays even if the PIN dialog is cancelled afterwards.
    if (isDrawerStep()) {
        _confirmed.insert(_step);
    }
    return true;
}

ShiftCloseResult ShiftCloseLogic::accept()
{
    _busy = true;
    ShiftCloseResult result;
    result.counts = _counts;
    result.note = _note;
    result.floatLeft = floatLeft();
    // The user's tick counts only where the choice is offered; otherwise the result carries true.
    result.print = _canPrint ? _print : true;
    for (int index = 0; index < drawerCount(); ++index) {
        result.leftInDrawer.emplace_back(drawer(index).currency.code, leftIn(index));
    }
    return result;
}

QString ShiftCloseLogic::mainButtonLabel() const
{
    if (closable()) {
        return QStringLiteral("Cerrar turno");
    }
    return QStringLiteral("Contar ") + joinSpanish(pendingLabels()).toLower();
}

QString ShiftCloseLogic::hintText() const
{
    if (closable()) {
        return QStringLiteral("Al cerrar se pide tu PIN, o el de un administrador.");
    }
    return drawerCount() == 1 ? QStringLiteral("Al terminar de contar se pide tu PIN.")
                              : QStringLiteral("Cuenta cada moneda; al terminar se pide tu PIN.");
}

QString ShiftCloseLogic::stepSubtitle(int step) const
{
    if (step >= drawerCount()) {
        return QStringLiteral("Con tu PIN");
    }
    const QString counted = drawer(step).currency.formatWithCode(count(step).counted());
    if (step == _step) {
        return QStringLiteral("Contando · ") + counted;
    }
    return isConfirmed(step) ? QStringLiteral("Contado · ") + counted : QStringLiteral("Falta contar");
}

QString ShiftCloseLogic::noteHint() const
{
    const qint64 difference = count(panelDrawer()).difference();
    // A blind close gets the neutral hint, since the other two would give away the sign of the
    // difference.
    if (_blind || difference == 0) {
        return QStringLiteral("Nota del corte (opcional)");
    }
    return difference < 0 ? QStringLiteral("¿Sabes por qué faltó? (opcional)")
                          : QStringLiteral("¿Sabes por qué sobró? (opcional)");
}

QString ShiftCloseLogic::nextButtonTitle() const
{
    if (_step + 1 < drawerCount()) {
        return QStringLiteral("Ahora cuenta los ") + drawer(_step + 1).currency.plural.toLower();
    }
    return QStringLiteral("Listo: revisa y cierra");
}

QString ShiftCloseLogic::nextButtonHint() const
{
    if (_step + 1 < drawerCount()) {
        return isConfirmed(_step + 1) ? QStringLiteral("Ya los contaste: revísalos")
                                      : QStringLiteral("Falta esta moneda para poder cerrar");
    }
    return QStringLiteral("Al cerrar se pide tu PIN");
}

// The screen picks the pill's colour from these words: "Cuadra" as a whole, "Faltan" and "Sobran"
// as beginnings. Changing them here without changing refreshSummary turns the pill neutral.
QString ShiftCloseLogic::summaryPill(int index) const
{
    if (!isConfirmed(index)) {
        return QStringLiteral("Todavía no se cuenta");
    }
    if (_blind) {
        return QStringLiteral("Contado");
    }
    const DrawerCount &drawerCount = count(index);
    const Currency &currency = drawerCount.currency();
    if (drawerCount.difference() == 0) {
        return QStringLiteral("Cuadra");
    }
    return drawerCount.difference() < 0
               ? QStringLiteral("Faltan ") + currency.formatWithCode(-drawerCount.difference())
               : QStringLiteral("Sobran ") + currency.formatWithCode(drawerCount.difference());
}
