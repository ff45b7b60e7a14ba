#pragma once

#include "ui/cash/shift_close_types.h"

#include <QString>
#include <QStringList>

#include <set>
#include <vector>

// The decisions of the shift close: one step per drawer then the close step, what is confirmed,
// the float left and each drawer's withdrawal, and the texts that depend on them.
class ShiftCloseLogic final
{
public:
    ShiftCloseLogic(std::vector<DrawerToClose> drawers, qint64 openingFloat, bool blind, bool canPrint);

    int drawerCount() const { return static_cast<int>(_drawers.size()); }
    int closeStep() const { return drawerCount(); }
    int step() const { return _step; }
    bool isDrawerStep() const { return _step < drawerCount(); }
    // The drawer the panel speaks of: the current one, or the first on the close step.
    int panelDrawer() const { return isDrawerStep() ? _step : 0; }
    const DrawerToClose &drawer(int index) const { return _drawers.at(static_cast<std::size_t>(index)); }
    DrawerCount &count(int index) { return _counts.at(static_cast<std::size_t>(index)); }
    const DrawerCount &count(int index) const { return _counts.at(static_cast<std::size_t>(index)); }
    bool isConfirmed(int index) const { return _confirmed.count(index) > 0; }
    bool isBlind() const { return _blind; }
    bool canPrint() const { return _canPrint; }
    bool isBusy() const { return _busy; }

    QString floatText() const { return _floatText; }
    void setFloatText(const QString &text) { _floatText = text; }
    // What the float field shows: the float asked for, or what was counted when that is less. The
    // float asked for is kept, so it comes back when the count reaches it again.
    QString floatShownText() const;
    QString note() const { return _note; }
    void setNote(const QString &note) { _note = note; }
    bool print() const { return _print; }
    void togglePrint() { _print = !_print; }

    // The typed float in cents (typed amounts read the register's one way), capped by the
    // primary drawer's maximum after the cut and by what was counted in it; 0 when it does not
    // read or is negative.
    qint64 floatLeft() const;
    // The line under the float field: what stays when more was typed than was counted, else the
    // business's limit when it has one; empty otherwise.
    QString floatLimitText() const;
    qint64 leftIn(int index) const;
    qint64 withdrawalOf(int index) const;
    bool closable() const;
    QStringList pendingLabels() const;

    void goToStep(int step);
    // The next button: confirms the current drawer and moves on to the next unconfirmed one after it.
    void confirmCurrent();
    // The main button while the close is not possible: confirms the current drawer and goes to the
    // first one still unconfirmed.
    void countNextPending();
    // Before the PIN is asked; false when the close cannot start.
    bool beginClose();
    // After the PIN was accepted; the result is handed out once.
    ShiftCloseResult accept();

    QString mainButtonLabel() const;
    QString hintText() const;
    QString stepSubtitle(int step) const;
    QString noteHint() const;
    QString nextButtonTitle() const;
    QString nextButtonHint() const;
    QString summaryPill(int index) const;

private:
    std::vector<DrawerToClose> _drawers;
    std::vector<DrawerCount> _counts;
    std::set<int> _confirmed;
    int _step = 0;
    QString _note;
    QString _floatText;
    bool _print = true;
    bool _busy = false;
    bool _blind;
    bool _canPrint;
};
