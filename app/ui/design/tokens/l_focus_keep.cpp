#include "ui/design/tokens/l_focus_keep.h"

#include "ui/design/tokens/l_focus_ring.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace {

// The controls Tab stops on inside `root`, in the order Tab visits them.
QList<QWidget *> tabStopsIn(QWidget *root)
{
    QList<QWidget *> stops;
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

LFocusKeep::LFocusKeep(QWidget *host)
    : _host(host)
{
    QWidget *current = QApplication::focusWidget();
    if (host == nullptr || current == nullptr || !host->isAncestorOf(current)) {
        return;
    }
    _held = current;
    _key = current->objectName();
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
        keys.prepend(_key);
    }
    for (const QString &key : std::as_const(keys)) {
        for (QWidget *namesake : _host->findChildren<QWidget *>(key)) {
            // Made by the redraw, a control may wait for the next turn of the event loop to show;
            // one the redraw hid is gone.
            if (namesake->isVisibleTo(_host) && namesake->isEnabled()
                && namesake->focusPolicy() != Qt::NoFocus) {
                namesake->setFocus(reason);
                return;
            }
        }
    }
    if (_stop >= 0) {
        const QList<QWidget *> stops = tabStopsIn(_host);
        if (!stops.isEmpty()) {
            stops.at(std::min<qsizetype>(_stop, stops.size() - 1))->setFocus(reason);
        }
    }
}

bool lFocusNextAmong(const QList<QWidget *> &parts, bool next)
{
    QList<QWidget *> stops;
    for (QWidget *part : parts) {
        if (part != nullptr) {
            stops.append(tabStopsIn(part));
        }
    }
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    if (at < 0) {
        return false;
    }
    const qsizetype to = next ? at + 1 : at - 1;
    if (to < 0 || to >= stops.size()) {
        return false;
    }
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
