/*
 * Finds the controls Tab can stop on, to give the focus back after a redraw and to step through a
 * page. LFocusKeep records the focused control by pointer, object name and position among the Tab
 * stops; restore tries these from the most exact to the least. That position comes from the
 * window's focus chain, while stepping with lFocusNextInLayoutOrder reads the layouts instead.
 * Since freshly added widgets can still be hidden, restore shows a chosen control and its hidden
 * parents before focusing it.
 */
#include "ui/design/tokens/l_focus_keep.h"

#include "ui/design/tokens/l_focus_ring.h"

#include <QApplication>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace {

bool showsOrWillShow(const QWidget *widget, const QWidget *root)
{
    return lShowsOrWillShow(widget, root);
}

void showPendingUpTo(QWidget *widget, QWidget *root)
{
    lShowPendingUpTo(widget, root);
}

// The controls Tab stops on inside `root`, in the order Tab visits them.
QList<QWidget *> tabStopsIn(QWidget *root)
{
    QList<QWidget *> stops;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to root,
    // and widgets outside root are passed over rather than ending it.
    for (QWidget *widget = root->nextInFocusChain(); widget != nullptr && widget != root;
         widget = widget->nextInFocusChain()) {
        if (root->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled()
            && showsOrWillShow(widget, root)) {
            stops.append(widget);
        }
    }
    return stops;
}

void layoutItemsOf(QLayout *layout, QList<QWidget *> &ordered)
{
    // Nested layouts are flattened in place, and spacers, having neither widget nor layout, drop
    // out.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget()) {
            ordered.append(widget);
        } else if (QLayout *inner = item->layout()) {
            layoutItemsOf(inner, ordered);
        }
    }
}

// The Tab stops under `widget`, its layouts' items first in their order, then any other child.
void stopsInLayoutOrder(QWidget *widget, QWidget *root, QList<QWidget *> &stops)
{
    // A widget is listed before the ones inside it. One with a focus proxy is left out, as its
    // focus goes to the proxy.
    if (widget != root && widget->focusProxy() == nullptr && (widget->focusPolicy() & Qt::TabFocus) != 0
        && widget->isEnabled() && widget->isVisibleTo(root)) {
        stops.append(widget);
    }
    QList<QWidget *> ordered;
    if (QLayout *layout = widget->layout()) {
        layoutItemsOf(layout, ordered);
    }
    // Children that no layout holds follow the laid-out ones; the check against the list keeps a
    // widget from being visited twice.
    for (QObject *child : widget->children()) {
        auto *inner = qobject_cast<QWidget *>(child);
        if (inner != nullptr && !inner->isWindow() && !ordered.contains(inner)) {
            ordered.append(inner);
        }
    }
    for (QWidget *inner : std::as_const(ordered)) {
        // Skipping a hidden widget here drops everything inside it too.
        if (inner->parentWidget() == widget && !inner->isHidden()) {
            stopsInLayoutOrder(inner, root, stops);
        }
    }
}

} // namespace

bool lShowsOrWillShow(const QWidget *widget, const QWidget *root)
{
    for (const QWidget *w = widget; w != nullptr && w != root; w = w->parentWidget()) {
        // Qt also reports a new child as hidden before its first show; the explicit flag tells a
        // deliberate hide from that state.
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            return false;
        }
        if (w->isWindow()) {
            return false;
        }
    }
    return true;
}

void lShowPendingUpTo(QWidget *widget, QWidget *root)
{
    QList<QWidget *> pending;
    for (QWidget *w = widget; w != nullptr && w != root; w = w->parentWidget()) {
        if (w->isHidden()) {
            // Prepending puts the outermost parent first, since a child shown under a hidden
            // parent would not become visible yet.
            pending.prepend(w);
        }
    }
    for (QWidget *w : std::as_const(pending)) {
        w->show();
    }
}

namespace {

bool laysOut(const QLayout *layout, const QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() != nullptr && laysOut(item->layout(), widget))) {
            return true;
        }
    }
    return false;
}

} // namespace

void lHoldKeysOffTheTabChain(QWidget *holder)
{
    // Click focus lacks the Tab bit, yet setFocus from code still works on the holder.
    holder->setFocusPolicy(Qt::ClickFocus);
}

void lShowPendingIn(QWidget *root)
{
    // Qt shows a widget added to a shown layout a turn later; keys typed quickly are read first.
    for (QWidget *child : root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) {
            continue;
        }
        // Only a child that was never shown or hidden explicitly and that root's own layout holds
        // is shown; any other hidden child is left as it is.
        if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide)
            && root->layout() != nullptr && laysOut(root->layout(), child)) {
            child->show();
        }
        if (!child->isHidden()) {
            // Each shown child becomes the root of the next pass, so its own layout is checked
            // after it is visible itself.
            lShowPendingIn(child);
        }
    }
}

LFocusKeep::LFocusKeep(QWidget *host)
    : _host(host)
{
    QWidget *current = QApplication::focusWidget();
    // With the focus outside the host nothing is recorded, and restore then returns without moving
    // it.
    if (host == nullptr || current == nullptr || !host->isAncestorOf(current)) {
        return;
    }
    _held = current;
    _key = current->objectName();
    // A focused control that is not a Tab stop gives -1, which rules out the search by position
    // later.
    _stop = static_cast<int>(tabStopsIn(host).indexOf(current));
    _ringShown = LFocusRing::isShownOn(current);
}

void LFocusKeep::restore(const QStringList &fallbacks) const
{
    if (!_host || (!_held && _key.isEmpty() && _stop < 0)) {
        return;
    }
    const Qt::FocusReason reason = _ringShown ? Qt::TabFocusReason : Qt::OtherFocusReason;
    if (_held && _held->isVisible() && _host->isAncestorOf(_held)) {
        if (!_held->hasFocus()) {
            _held->setFocus(reason);
        }
        return;
    }
    QStringList keys = fallbacks;
    if (!_key.isEmpty()) {
        // The control's own name goes ahead of the fallbacks, so they matter only when no namesake
        // can take the focus.
        keys.prepend(_key);
    }
    for (const QString &key : std::as_const(keys)) {
        // Several widgets may share a name; the first that can take the focus wins, and a
        // deliberately hidden one does not end the search.
        for (QWidget *namesake : _host->findChildren<QWidget *>(key)) {
            // Made by the redraw, a control may wait for the next turn of the event loop to show;
            // one the redraw hid is gone.
            if (showsOrWillShow(namesake, _host) && namesake->isEnabled()
                && namesake->focusPolicy() != Qt::NoFocus) {
                showPendingUpTo(namesake, _host);
                namesake->setFocus(reason);
                return;
            }
        }
    }
    if (_stop >= 0) {
        const QList<QWidget *> stops = tabStopsIn(_host);
        if (!stops.isEmpty()) {
            // If the last of three stops had the focus (index 2) and two remain, min(2, 1) picks
            // the new last one.
            QWidget *inPlace = stops.at(std::min<qsizetype>(_stop, stops.size() - 1));
            showPendingUpTo(inPlace, _host);
            inPlace->setFocus(reason);
        }
    }
}

QList<QWidget *> lTabStopsInLayoutOrder(QWidget *root)
{
    QList<QWidget *> stops;
    if (root != nullptr) {
        stopsInLayoutOrder(root, root, stops);
    }
    return stops;
}

bool lFocusNextInLayoutOrder(QWidget *root, bool next)
{
    QWidget *focused = QApplication::focusWidget();
    if (root == nullptr || focused == nullptr || (focused != root && !root->isAncestorOf(focused))) {
        return false;
    }
    const QList<QWidget *> stops = lTabStopsInLayoutOrder(root);
    if (stops.isEmpty()) {
        return false;
    }
    const qsizetype at = stops.indexOf(focused);
    qsizetype to = 0;
    if (at < 0) {
        // The page itself, or a screen in it that only holds its keys, starts at its first stop.
        if (focused != root && (focused->focusPolicy() & Qt::TabFocus) != 0) {
            return false;
        }
        to = next ? 0 : stops.size() - 1;
    } else {
        to = next ? at + 1 : at - 1;
    }
    // There is no wrapping: Tab from index 2 of three stops gives 3, and going back from index 0
    // gives -1, so both return false.
    if (to < 0 || to >= stops.size()) {
        return false;
    }
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
