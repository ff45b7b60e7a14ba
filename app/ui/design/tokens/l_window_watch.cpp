/*
 * Watches a widget and the window it stands in through event filters, and runs a callback when
 * that window's size differs from the last one seen. Showing or reparenting the widget makes it
 * look up the window again and move the filter there.
 */
#include "ui/design/tokens/l_window_watch.h"

#include "ui/design/tokens/l_tokens.h"

#include <QEvent>
#include <QWidget>

LWindowWatch::LWindowWatch(QWidget *owner, std::function<void()> onWindowResized)
    : QObject(owner)
    , _owner(owner)
    , _onWindowResized(std::move(onWindowResized))
{
    owner->installEventFilter(this);
    follow();
}

QSize LWindowWatch::windowSize() const
{
    return windowSizeOf(_owner);
}

void LWindowWatch::follow()
{
    QWidget *window = _owner->window();
    if (window != _window) {
        // The filter on the owner must stay even when the owner is its own window, since it also
        // reports later reparenting.
        if (_window && _window != _owner) {
            _window->removeEventFilter(this);
        }
        _window = window;
        if (window != _owner) {
            window->installEventFilter(this);
        }
    }
    const QSize now = windowSizeOf(_owner);
    // _last starts as an invalid size, so the first follow(), made by the constructor, already
    // runs the callback.
    if (now != _last) {
        _last = now;
        if (_onWindowResized) {
            _onWindowResized();
        }
    }
}

bool LWindowWatch::eventFilter(QObject *watched, QEvent *event)
{
    const bool ownerMoved =
        watched == _owner && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show);
    const bool windowResized = watched == _window && event->type() == QEvent::Resize;
    if (ownerMoved || windowResized) {
        follow();
    }
    // Returning false lets the event go on to the watched widget.
    return false;
}

int lWindowWidth(const QWidget *control)
{
    return windowSizeOf(control).width();
}
