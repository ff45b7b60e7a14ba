#include "ui/design/overlay/l_overlay.h"

#include "ui/design/tokens/l_focus_keep.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace {
const QString overlayName = QStringLiteral("l-overlay");
}

LRoute::LRoute(LOverlay &overlay, QWidget *window, QColor barrier, bool barrierDismissible)
    : QWidget(window)
    , _overlay(&overlay)
    , _barrier(barrier)
    , _barrierDismissible(barrierDismissible)
{
    setObjectName(QStringLiteral("l-route"));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
}

LRoute::~LRoute()
{
    if (!_closed) {
        _closed = true;
        if (_overlay) {
            _overlay->removeRoute(this);
        }
        emit closed(QVariant());
    }
}

void LRoute::setContent(QWidget *content)
{
    _content = content;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
}

void LRoute::close(const QVariant &result)
{
    if (_closed) {
        return;
    }
    _closed = true;
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    hide();
    if (_overlay) {
        _overlay->removeRoute(this);
    }
    if (hadFocus && _focusBefore) {
        _focusBefore->setFocus(Qt::OtherFocusReason);
    }
    emit closed(result);
    deleteLater();
}

bool LRoute::isTopmost() const
{
    return _overlay && _overlay->topmost() == this;
}

LRoute *LRoute::enclosing(const QWidget *inside)
{
    for (const QWidget *widget = inside; widget != nullptr; widget = widget->parentWidget()) {
        if (auto *route = qobject_cast<LRoute *>(const_cast<QWidget *>(widget))) {
            return route;
        }
    }
    return nullptr;
}

void LRoute::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), _barrier);
}

void LRoute::mousePressEvent(QMouseEvent *event)
{
    // Only presses that reach the barrier itself come here: content accepts its own.
    event->accept();
    if (_barrierDismissible) {
        close();
    }
}

void LRoute::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_content) {
        _content->setGeometry(rect());
    }
}

// A modal route keeps Tab inside itself: the screen behind must not take keys while it stands.
// Tab reads the route in the order its layouts place the controls: a dialog that redraws part of
// its body (a promotion's fields, a form's selects) makes those controls anew, and they join the
// end of the window's focus chain, after the dialog's own buttons.
bool LRoute::focusNextPrevChild(bool next)
{
    const QList<QWidget *> stops = lTabStopsInLayoutOrder(this);
    if (stops.isEmpty()) {
        return true;
    }
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    qsizetype to = 0;
    if (at < 0) {
        to = next ? 0 : stops.size() - 1;
    } else {
        to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    }
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

LOverlay::LOverlay(QWidget *window)
    : QObject(window)
    , _window(window)
    , _timers(eventLoopTimers())
{
    setObjectName(overlayName);
    window->installEventFilter(this);
    qApp->installEventFilter(this);
}

LOverlay *LOverlay::of(const QWidget *context)
{
    if (context == nullptr) {
        return nullptr;
    }
    return context->window()->findChild<LOverlay *>(overlayName, Qt::FindDirectChildrenOnly);
}

LOverlay *LOverlay::install(QWidget *window)
{
    if (LOverlay *existing = of(window)) {
        return existing;
    }
    return new LOverlay(window->window());
}

LRoute *LOverlay::push(const std::function<QWidget *(LRoute &)> &build, const QColor &barrier,
                       bool barrierDismissible)
{
    auto *route = new LRoute(*this, _window, barrier, barrierDismissible);
    QWidget *focus = QApplication::focusWidget();
    if (focus != nullptr && focus->window() == _window) {
        route->_focusBefore = focus;
    }
    route->setContent(build(*route));
    _routes.append(route);
    route->show();
    route->raise();
    raiseEntries();
    // A field of the new content that took the focus as it was shown keeps it.
    QWidget *shownFocus = _window->focusWidget();
    if (shownFocus == nullptr || !route->isAncestorOf(shownFocus)) {
        route->setFocus(Qt::OtherFocusReason);
    }
    return route;
}

LRoute *LOverlay::topmost() const
{
    for (auto it = _routes.crbegin(); it != _routes.crend(); ++it) {
        if (*it && !(*it)->isClosed()) {
            return *it;
        }
    }
    return nullptr;
}

QList<LRoute *> LOverlay::routes() const
{
    QList<LRoute *> open;
    for (const QPointer<LRoute> &route : _routes) {
        if (route && !route->isClosed()) {
            open.append(route);
        }
    }
    return open;
}

void LOverlay::removeRoute(LRoute *route)
{
    _routes.removeIf([route](const QPointer<LRoute> &item) { return item.isNull() || item == route; });
}

void LOverlay::addEntry(QWidget *entry, std::function<QRect(QSize)> placement)
{
    entry->setParent(_window);
    _entries.append({entry, std::move(placement)});
    entry->show();
    placeEntries();
    raiseEntries();
}

QList<QWidget *> LOverlay::entries() const
{
    QList<QWidget *> alive;
    for (const Entry &entry : _entries) {
        if (entry.widget) {
            alive.append(entry.widget);
        }
    }
    return alive;
}

void LOverlay::placeEntries()
{
    _entries.removeIf([](const Entry &entry) { return entry.widget.isNull(); });
    for (const Entry &entry : _entries) {
        entry.widget->setGeometry(entry.placement(_window->size()));
    }
}

void LOverlay::raiseEntries()
{
    for (const Entry &entry : _entries) {
        if (entry.widget) {
            entry.widget->raise();
        }
    }
}

bool LOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Resize) {
        for (LRoute *route : routes()) {
            route->setGeometry(_window->rect());
        }
        placeEntries();
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->isAutoRepeat()) {
        return false;
    }
    const auto *target = qobject_cast<QWidget *>(watched);
    if (target == nullptr || target->window() != _window) {
        return false;
    }
    // Routes that keep their barrier closed on taps answer Esc through their own listener.
    LRoute *top = topmost();
    if (top == nullptr || !top->barrierDismissible()) {
        return false;
    }
    top->close();
    return true;
}
