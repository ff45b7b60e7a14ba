#pragma once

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
