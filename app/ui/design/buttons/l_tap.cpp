/*
 * Turns clicks on a self-drawn surface into calls of a stored action. setAction() and
 * setDisablesWithoutAction() settle the enabled state by one rule; a surface kept enabled without
 * an action passes mouse presses and releases up to its parent. Hover is tracked in event() for
 * subclasses to paint.
 */
#include "ui/design/buttons/l_tap.h"

#include <QKeyEvent>
#include <QMouseEvent>

LTapSurface::LTapSurface(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // Disabled until setAction() supplies something to run.
    setEnabled(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Space can click an enabled surface that has no action, so this is tested here too.
        if (_action) {
            // The action may replace this surface: keep a copy alive while it runs.
            const std::function<void()> action = _action;
            action();
        }
    });
}

void LTapSurface::setAction(std::function<void()> action)
{
    _action = std::move(action);
    setEnabled(bool(_action) || !_disablesWithoutAction);
    setCursor(_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void LTapSurface::setDisablesWithoutAction(bool disables)
{
    _disablesWithoutAction = disables;
    setEnabled(bool(_action) || !_disablesWithoutAction);
}

void LTapSurface::mousePressEvent(QMouseEvent *event)
{
    if (!_action) {
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void LTapSurface::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_action) {
        event->ignore();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

bool LTapSurface::event(QEvent *event)
{
    switch (event->type()) {
    // WA_Hover, set in the constructor, is what makes these events arrive.
    case QEvent::HoverEnter:
        _hovered = true;
        update();
        break;
    case QEvent::HoverLeave:
        _hovered = false;
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void LTapSurface::keyPressEvent(QKeyEvent *event)
{
    // Enter activates like Space, as the toolkit's ink buttons do.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && _action) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
