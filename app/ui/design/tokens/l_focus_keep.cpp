#include "ui/design/tokens/l_focus_keep.h"

#include "ui/design/tokens/l_focus_ring.h"

#include <QApplication>
#include <QWidget>

LFocusKeep::LFocusKeep(QWidget *host)
    : _host(host)
{
    QWidget *current = QApplication::focusWidget();
    if (host == nullptr || current == nullptr || !host->isAncestorOf(current)) {
        return;
    }
    _held = current;
    _key = current->objectName();
    _ringShown = LFocusRing::isShownOn(current);
}

void LFocusKeep::restore(const QStringList &fallbacks) const
{
    if (!_host || (!_held && _key.isEmpty())) {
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
            if (namesake->isVisible() && namesake->focusPolicy() != Qt::NoFocus) {
                namesake->setFocus(reason);
                return;
            }
        }
    }
}
