#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// Keeps the keyboard where it was across a redraw that makes a screen's controls anew. Taken
// before the redraw, it remembers the control inside `host` that holds the focus; `restore` after
// the redraw gives the focus back to that control when it still stands, else to its shown namesake
// (same key), else to the first shown of `fallbacks`, else to the control standing in its place
// among the host's Tab stops (an approved card's button hands it to the next card's) — never to
// whatever the window's focus chain happens to reach next. A ring the keyboard had put on the
// control comes back with it.
class LFocusKeep final
{
public:
    explicit LFocusKeep(QWidget *host);

    void restore(const QStringList &fallbacks = {}) const;

private:
    QPointer<QWidget> _host;
    QPointer<QWidget> _held;
    QString _key;
    int _stop = -1;
    bool _ringShown = false;
};

// True when `widget` shows, or will once the event loop shows what a redraw just added to a
// layout under `root` (Qt shows such widgets a turn later). One hidden on purpose stays out.
bool lShowsOrWillShow(const QWidget *widget, const QWidget *root);
// Shows now what the event loop would show a turn later, so the focus given to `widget` takes.
void lShowPendingUpTo(QWidget *widget, QWidget *root);
// Shows now every control a redraw added to a shown layout under `root`.
void lShowPendingIn(QWidget *root);

// A screen or frame that takes the keys meant for it (Esc, F-keys, its own shortcuts) while no
// control inside it has the keyboard: it may hold the focus, but is never a Tab stop, for nothing
// on it shows that it has the keyboard.
void lHoldKeysOffTheTabChain(QWidget *holder);

// The Tab stops of `root` in the order its layouts place them (see below).
QList<QWidget *> lTabStopsInLayoutOrder(QWidget *root);

// Moves the focus to the next (or previous) Tab stop of `root`, read in the order its layouts
// place their items (a header before the body, a row's left column before its right one), whatever
// order the window's focus chain holds them in: controls made by a redraw, or by a list that fills
// its page once it knows its height, join the end of that chain, after the shell's rail. False,
// moving nothing, when the focus is outside `root` or on its last stop (its first, going back), so
// that Tab leaves the page as usual.
bool lFocusNextInLayoutOrder(QWidget *root, bool next);
