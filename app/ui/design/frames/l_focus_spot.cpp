/*
 * Remembers the focused control by object name and by its index among a part's Tab stops, then
 * looks for a match after a redraw. Saving, restoring and chaining share one walk of Qt's focus
 * chain, tabStopsIn.
 */
#include "ui/design/frames/l_focus_spot.h"

#include <QApplication>
#include <QList>
#include <QWidget>

#include <algorithm>

namespace {

// The controls Tab stops on inside `root`, in the order Tab visits them.
QList<QWidget *> tabStopsIn(QWidget *root)
{
    QList<QWidget *> stops;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to root
    // and skips outsiders.
    for (QWidget *widget = root->nextInFocusChain(); widget != nullptr && widget != root;
         widget = widget->nextInFocusChain()) {
        if (root->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled()
            && widget->isVisibleTo(root)) {
            stops.append(widget);
        }
    }
    return stops;
}

} // namespace

LFocusSpot LFocusSpot::in(QWidget *root)
{
    QWidget *focused = QApplication::focusWidget();
    if (root == nullptr || focused == nullptr || !root->isAncestorOf(focused)) {
        return {};
    }
    // A focused control that Tab does not stop on gives index -1, leaving its name as the sole
    // clue.
    return {focused->objectName(), static_cast<int>(tabStopsIn(root).indexOf(focused))};
}

bool LFocusSpot::restoreIn(QWidget *root) const
{
    if (root == nullptr || isEmpty()) {
        return false;
    }
    const QList<QWidget *> stops = tabStopsIn(root);
    QWidget *target = nullptr;
    if (!name.isEmpty()) {
        for (QWidget *stop : stops) {
            if (stop->objectName() == name) {
                target = stop;
                break;
            }
        }
    }
    if (target == nullptr && stop >= 0 && !stops.isEmpty()) {
        // With fewer stops than before, the last one is used: index 5 among 3 stops becomes 2.
        target = stops.at(std::min<qsizetype>(stop, stops.size() - 1));
    }
    if (target == nullptr) {
        return false;
    }
    target->setFocus(Qt::OtherFocusReason);
    return true;
}

void lChainTabStops(const QList<QWidget *> &parts)
{
    QWidget *previous = nullptr;
    for (QWidget *part : parts) {
        if (part == nullptr) {
            continue;
        }
        for (QWidget *stop : tabStopsIn(part)) {
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, stop);
            }
            // Kept across parts, so the last stop of one links to the first of the next.
            previous = stop;
        }
    }
}
