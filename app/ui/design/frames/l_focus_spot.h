#pragma once

#include <QList>
#include <QString>

class QWidget;

// Where the keyboard focus stood inside a part of a screen that is about to be drawn anew. After
// the redraw the focus goes back to the control's namesake, or else to the control standing at
// the same place among the part's Tab stops, so the cashier's next key acts where the last one
// did instead of starting again from the top of the screen.
struct LFocusSpot
{
    QString name;
    int stop = -1;

    // Nothing when the focus is outside `root`.
    static LFocusSpot in(QWidget *root);
    bool isEmpty() const { return name.isEmpty() && stop < 0; }
    // Gives the focus back inside `root`; false when no control there can take it.
    bool restoreIn(QWidget *root) const;
};

// Makes Tab visit the stops of `parts` one part after the other, as they stand on the screen.
// Controls made by a redraw join the end of the window's focus chain, after everything made
// before them (the shell's rail included); a page that draws its parts anew puts them back in
// the order the cashier reads them.
void lChainTabStops(const QList<QWidget *> &parts);
