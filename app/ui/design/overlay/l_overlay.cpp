#include "ui/design/overlay/l_overlay.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_focus_ring.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>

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
    if (hadFocus && _focusBefore && _focusBefore->isVisible()) {
        _focusBefore->setFocus(Qt::OtherFocusReason);
    } else if (hadFocus && _overlay) {
        // The control was redrawn meanwhile (a choice made in this layer): its namesake takes it.
        if (auto *hold = _overlay->findChild<LFocusHold *>(QString(), Qt::FindDirectChildrenOnly)) {
            hold->returnAfter(this);
        }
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
    new LFocusHold(*this, window);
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
    // Once the layer is laid out, a floating entry may step aside from its controls.
    QTimer::singleShot(0, this, &LOverlay::placeEntries);
    // A field of the new content that took the focus as it was shown keeps it.
    QWidget *shownFocus = _window->focusWidget();
    if (shownFocus == nullptr || !route->isAncestorOf(shownFocus)) {
        route->setFocus(Qt::OtherFocusReason);
        // Typing starts in the first field; a body filled in once shown gets the same.
        LFocusHold::focusFirstField(route);
        QTimer::singleShot(0, route, [route] {
            if (QApplication::focusWidget() == route) {
                LFocusHold::focusFirstField(route);
            }
        });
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
    QTimer::singleShot(0, this, &LOverlay::placeEntries);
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

namespace {

const char *const focusScopeProperty = "lFocusScope";
const char *const leavingProperty = "lFocusLeaves";
const char *const safeAnswerProperty = "lFocusSafeAnswer";
const QString actionBandName = QStringLiteral("dialog-actions-band");

bool takesText(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto *text = qobject_cast<const QTextEdit *>(widget)) {
        return !text->isReadOnly();
    }
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) {
        return !plain->isReadOnly();
    }
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget)) {
        return !spin->isReadOnly();
    }
    return false;
}

bool canTakeFocus(const QWidget *widget, const QWidget *scope)
{
    return widget != nullptr && widget->isVisible() && widget->isEnabled()
           && widget->focusPolicy() != Qt::NoFocus && (widget == scope || scope->isAncestorOf(widget));
}

// The nearest named ancestor: two namesakes in one page are told apart by what holds them.
QString ownerKey(const QWidget *widget)
{
    for (const QWidget *up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (!up->objectName().isEmpty()) {
            return up->objectName();
        }
    }
    return {};
}

bool isLeaving(const QWidget *widget)
{
    for (const QWidget *up = widget; up != nullptr; up = up->parentWidget()) {
        if (up->property(leavingProperty).toBool()) {
            return true;
        }
        if (qobject_cast<const LRoute *>(up) != nullptr) {
            break;
        }
    }
    return false;
}

bool inActionBand(const QWidget *widget)
{
    for (const QWidget *up = widget; up != nullptr; up = up->parentWidget()) {
        if (up->objectName() == actionBandName) {
            return true;
        }
        if (qobject_cast<const LRoute *>(up) != nullptr) {
            break;
        }
    }
    return false;
}

// Where a layer that opens puts the keyboard: its first text field; without one, its first control
// that is not an action (a row to pick, a switch to turn); without one, the cancel of a question
// whose yes destroys something, else its main action, so Enter answers the question; else its
// first action that does not leave. Never the frame's close
// control while anything else stands.
QWidget *firstControlOf(const QList<QWidget *> &stops)
{
    const auto find = [&stops](const std::function<bool(const QWidget *)> &wanted) -> QWidget * {
        const auto found = std::find_if(stops.cbegin(), stops.cend(), wanted);
        return found != stops.cend() ? *found : nullptr;
    };
    if (QWidget *field = find(takesText)) {
        return field;
    }
    if (QWidget *control =
            find([](const QWidget *stop) { return !isLeaving(stop) && !inActionBand(stop); })) {
        return control;
    }
    if (QWidget *safe =
            find([](const QWidget *stop) { return stop->property(safeAnswerProperty).toBool(); })) {
        return safe;
    }
    QWidget *primary = nullptr;
    for (QWidget *stop : stops) {
        if (qobject_cast<LPrimaryButton *>(stop) != nullptr && !isLeaving(stop)) {
            primary = stop;
        }
    }
    if (primary != nullptr) {
        return primary;
    }
    return find([](const QWidget *stop) { return !isLeaving(stop); });
}

} // namespace

LFocusHold::LFocusHold(LOverlay &overlay, QWidget *window)
    : QObject(&overlay)
    , _overlay(overlay)
    , _window(window)
{
    setObjectName(QStringLiteral("l-focus-hold"));
    connect(qApp, &QApplication::focusChanged, this, &LFocusHold::focusChanged);
    qApp->installEventFilter(this);
    window->installEventFilter(this);
    watchWindowHandle();
    if (QWidget *current = QApplication::focusWidget(); current != nullptr && current->window() == window) {
        hold(current);
    }
}

void LFocusHold::markScope(QWidget *page)
{
    page->setProperty(focusScopeProperty, true);
}

void LFocusHold::markLeaving(QWidget *control)
{
    control->setProperty(leavingProperty, true);
}

void LFocusHold::markSafeAnswer(QWidget *control)
{
    control->setProperty(safeAnswerProperty, true);
}

bool LFocusHold::isLeaving(const QWidget *control)
{
    return ::isLeaving(control);
}

bool LFocusHold::takesText(const QWidget *control)
{
    return ::takesText(control);
}

void LFocusHold::focusFirstField(LRoute *route)
{
    if (route != nullptr && !route->isClosed()) {
        focusFirstIn(route);
    }
}

void LFocusHold::focusFirstIn(QWidget *scope)
{
    QWidget *focus = QApplication::focusWidget();
    if (scope == nullptr || !scope->isVisible()
        || (focus != nullptr && focus != scope && scope->isAncestorOf(focus))) {
        return;
    }
    lShowPendingIn(scope);
    if (QWidget *first = firstControlOf(lTabStopsInLayoutOrder(scope))) {
        first->setFocus(Qt::OtherFocusReason);
    }
}

namespace {

// Waits for a page's first showing, then for its own widgets to settle (one may take the focus as
// it is shown), and puts the keyboard in its first field.
class FirstShowing final : public QObject
{
public:
    explicit FirstShowing(QWidget *page)
        : QObject(page)
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *page = static_cast<QWidget *>(watched);
            page->removeEventFilter(this);
            QTimer::singleShot(0, page, [page] {
                // The stack that shows the page may have handed the keys to the first control it
                // found, often the way back, or a part of the page may hold them on itself, where
                // nothing shows them (it is no Tab stop): neither is a place a person chose.
                if (QWidget *focus = QApplication::focusWidget();
                    focus != nullptr && page->isAncestorOf(focus)
                    && (isLeaving(focus) || (focus->focusPolicy() & Qt::TabFocus) == 0)) {
                    page->setFocus(Qt::OtherFocusReason);
                }
                LFocusHold::focusFirstIn(page);
            });
            deleteLater();
        }
        return false;
    }
};

} // namespace

void LFocusHold::openOnFirstField(QWidget *page)
{
    markScope(page);
    new FirstShowing(page);
}

bool LFocusHold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)) {
        watchWindowHandle();
    } else if (_waiting && (event->type() == QEvent::Show || event->type() == QEvent::EnabledChange)
               && watched->objectName() == _waiting->key) {
        QTimer::singleShot(0, this, &LFocusHold::returnToWaiting);
    } else if (event->type() == QEvent::Show && !_seeking) {
        seekFirstFieldOf(qobject_cast<QWidget *>(watched));
    } else if (event->type() == QEvent::FocusIn) {
        // Sent before the change is announced: why the focus moves.
        _reason = static_cast<QFocusEvent *>(event)->reason();
    } else if (watched == _handle && event->type() == QEvent::KeyPress) {
        // The window hands the key to the focused control after this: the focus is put back first,
        // so a key typed before the event loop turned goes where the person meant it to.
        settle();
    }
    return false;
}

void LFocusHold::seekFirstFieldOf(QWidget *shown)
{
    // A layer that opened with nothing to type in or choose (its body still loading) holds the
    // keyboard on itself; the first field its body shows later takes it.
    auto *route = qobject_cast<LRoute *>(QApplication::focusWidget());
    if (shown == nullptr || route == nullptr || route == shown || !route->isAncestorOf(shown)
        || route != _overlay.topmost()) {
        return;
    }
    _seeking = true;
    QTimer::singleShot(0, this, [this, alive = QPointer<LRoute>(route)] {
        _seeking = false;
        if (alive && QApplication::focusWidget() == alive) {
            focusFirstField(alive);
        }
    });
}

void LFocusHold::watchWindowHandle()
{
    QWindow *handle = _window ? _window->windowHandle() : nullptr;
    if (handle == nullptr || handle == _handle) {
        return;
    }
    if (_handle) {
        _handle->removeEventFilter(this);
    }
    _handle = handle;
    handle->installEventFilter(this);
}

bool LFocusHold::isGoing(const QWidget *widget) const
{
    return !widget->isVisible() || !widget->isEnabled() || widget->window() != _window;
}

QWidget *LFocusHold::scopeOf(QWidget *widget) const
{
    for (QWidget *up = widget; up != nullptr; up = up->parentWidget()) {
        if (qobject_cast<LRoute *>(up) != nullptr || up->property(focusScopeProperty).toBool()) {
            return up;
        }
    }
    return _window;
}

void LFocusHold::focusChanged(QWidget *old, QWidget *now)
{
    if (_moving || !_window) {
        return;
    }
    if (now == nullptr) {
        // A control that went takes the focus with it; so may a frame going away whose focus
        // proxy the control was, though the control still stands in the active window.
        if (old != nullptr && old == _place.widget && (isGoing(old) || _window->isActiveWindow())) {
            arm(nullptr);
        }
        return;
    }
    if (now->window() != _window) {
        return;
    }
    // The toolkit moves the focus on as if by Tab when its control goes; a screen that gives it on
    // purpose names another reason.
    const bool byToolkit = _reason == Qt::TabFocusReason || _reason == Qt::BacktabFocusReason;
    if (old != nullptr && (old == _place.widget || (_armed && old == _picked)) && isGoing(old) && byToolkit) {
        // Not where the person put it.
        arm(now);
        return;
    }
    _armed = false;
    _picked = nullptr;
    _waiting.reset();
    hold(now);
    keepInsideTopRoute(now);
}

LFocusHold::Place LFocusHold::placeOf(QWidget *widget) const
{
    Place place{.widget = widget,
                .key = widget->objectName(),
                .ownerKey = ownerKey(widget),
                .scope = scopeOf(widget),
                .ring = LFocusRing::isShownOn(widget)};
    if (place.scope != _window) {
        place.stop = static_cast<int>(lTabStopsInLayoutOrder(place.scope).indexOf(widget));
    }
    return place;
}

void LFocusHold::hold(QWidget *widget)
{
    ++_holds;
    Place place = placeOf(widget);
    if (auto *route = qobject_cast<LRoute *>(place.scope.data());
        route != nullptr && _place.scope != route && !_before.contains(route)) {
        // Where the keyboard was when the layer opened: it goes back there when the layer closes.
        connect(route, &QObject::destroyed, this, [this, route] {
            _before.remove(route);
            _lastInRoute.remove(route);
        });
        _before.insert(route, _place);
    }
    if (const LRoute *route = LRoute::enclosing(widget)) {
        _lastInRoute.insert(route, widget);
    }
    _place = std::move(place);
    disconnect(_heldGone);
    // A deleted control takes the focus with it and the toolkit hands it to none.
    _heldGone = connect(widget, &QObject::destroyed, this, [this] {
        if (QApplication::focusWidget() == nullptr) {
            arm(nullptr);
        }
    });
}

void LFocusHold::returnAfter(const LRoute *route)
{
    const auto before = _before.constFind(route);
    if (before == _before.cend()) {
        return;
    }
    _place = *before;
    arm(QApplication::focusWidget());
}

void LFocusHold::arm(QWidget *picked)
{
    _picked = picked;
    // A layer that closed is deleted soon: where the keyboard was before it opened is kept instead.
    for (int depth = 0; depth < 8; ++depth) {
        auto *route = qobject_cast<LRoute *>(_place.scope.data());
        const auto before = _before.constFind(route);
        if (route == nullptr || (!route->isClosed() && route->isVisible()) || before == _before.cend()) {
            break;
        }
        _place = *before;
    }
    if (_armed) {
        return;
    }
    _armed = true;
    QTimer::singleShot(0, this, &LFocusHold::settle);
}

void LFocusHold::settle()
{
    if (_escaped) {
        _escaped = false;
        bringBackInto(_overlay.topmost());
    }
    if (!_armed) {
        return;
    }
    _armed = false;
    if (!_window || !_window->isVisible()) {
        return;
    }
    // A layer that closed hands the keyboard back to where it was when the layer opened.
    Place place = _place;
    for (int depth = 0; depth < 8; ++depth) {
        auto *route = qobject_cast<LRoute *>(place.scope.data());
        if (route == nullptr || (!route->isClosed() && route->isVisible())) {
            break;
        }
        if (!_before.contains(route)) {
            return;
        }
        place = _before.value(route);
    }
    QWidget *scope = place.scope.data();
    if (scope == nullptr || !scope->isVisible() || scope->window() != _window) {
        return;
    }
    // A layer opened over the page meanwhile keeps the keyboard.
    if (LRoute *top = _overlay.topmost(); top != nullptr && top != scope && !top->isAncestorOf(scope)) {
        return;
    }
    // A control given the focus on purpose before it showed (a field that focuses itself, a screen
    // that chose where the keyboard goes) takes it as it is shown: that choice stands.
    const int held = _holds;
    lShowPendingIn(scope);
    if (_holds != held) {
        return;
    }
    // A control disabled while it works ("Probar lectura" while it reads) gets the keyboard back
    // once a redraw shows it enabled again, unless the person has moved on meanwhile.
    QWidget *target = nullptr;
    if (_waiting && _waiting->scope == scope) {
        target = namesakeIn(*_waiting, scope);
        if (target != nullptr) {
            place.ring = _waiting->ring;
            _waiting.reset();
        }
    }
    if (target == nullptr) {
        target = returnTarget(place);
        if ((target == nullptr || target != place.widget) && disabledNamesakeIn(place, scope)) {
            _waiting = place;
        }
    }
    if (target == nullptr || target == QApplication::focusWidget()) {
        return;
    }
    _moving = true;
    target->setFocus(place.ring ? Qt::TabFocusReason : Qt::OtherFocusReason);
    _moving = false;
    if (QWidget *now = QApplication::focusWidget(); now != nullptr && now->window() == _window) {
        hold(now);
        _place.ring = place.ring;
    }
}

void LFocusHold::returnToWaiting()
{
    if (!_waiting || !_waiting->scope || !_waiting->scope->isVisible()) {
        return;
    }
    if (LRoute *top = _overlay.topmost();
        top != nullptr && top != _waiting->scope && !top->isAncestorOf(_waiting->scope)) {
        return;
    }
    QWidget *target = namesakeIn(*_waiting, _waiting->scope);
    if (target == nullptr) {
        return;
    }
    const bool ring = _waiting->ring;
    _waiting.reset();
    _moving = true;
    target->setFocus(ring ? Qt::TabFocusReason : Qt::OtherFocusReason);
    _moving = false;
    if (QWidget *now = QApplication::focusWidget(); now != nullptr && now->window() == _window) {
        hold(now);
        _place.ring = ring;
    }
}

QWidget *LFocusHold::namesakeIn(const Place &place, QWidget *scope) const
{
    if (place.key.isEmpty()) {
        return nullptr;
    }
    QWidget *namesake = nullptr;
    for (QWidget *candidate : scope->findChildren<QWidget *>(place.key)) {
        if (!canTakeFocus(candidate, scope)) {
            continue;
        }
        if (ownerKey(candidate) == place.ownerKey) {
            return candidate;
        }
        if (namesake == nullptr) {
            namesake = candidate;
        }
    }
    return namesake;
}

bool LFocusHold::disabledNamesakeIn(const Place &place, QWidget *scope) const
{
    if (place.key.isEmpty()) {
        return false;
    }
    const QList<QWidget *> candidates = scope->findChildren<QWidget *>(place.key);
    return std::any_of(candidates.cbegin(), candidates.cend(), [](const QWidget *candidate) {
        return candidate->isVisible() && !candidate->isEnabled();
    });
}

QWidget *LFocusHold::returnTarget(const Place &place) const
{
    QWidget *scope = place.scope.data();
    if (canTakeFocus(place.widget, scope)) {
        return place.widget;
    }
    if (QWidget *namesake = namesakeIn(place, scope)) {
        return namesake;
    }
    // Outside any page or layer the screens place the keyboard themselves (the sale screen gives it
    // to its code field).
    if (scope == _window) {
        return nullptr;
    }
    const QList<QWidget *> stops = lTabStopsInLayoutOrder(scope);
    if (place.stop >= 0 && !stops.isEmpty()) {
        return stops.at(std::min<qsizetype>(place.stop, stops.size() - 1));
    }
    QWidget *current = QApplication::focusWidget();
    if (canTakeFocus(current, scope)) {
        return current;
    }
    if (!stops.isEmpty()) {
        return stops.first();
    }
    return canTakeFocus(scope, scope) ? scope : nullptr;
}

void LFocusHold::keepInsideTopRoute(QWidget *now)
{
    LRoute *top = _overlay.topmost();
    if (top == nullptr || now == top || top->isAncestorOf(now)) {
        return;
    }
    // The floating entries (the toast) stand above every layer.
    for (QWidget *entry : _overlay.entries()) {
        if (entry == now || entry->isAncestorOf(now)) {
            return;
        }
    }
    // Not from inside the focus change: the toolkit is still sending its events.
    if (!_escaped) {
        _escaped = true;
        QTimer::singleShot(0, this, &LFocusHold::settle);
    }
}

void LFocusHold::bringBackInto(LRoute *top)
{
    QWidget *focus = QApplication::focusWidget();
    if (top == nullptr || top->isClosed()
        || (focus != nullptr && (focus == top || top->isAncestorOf(focus)))) {
        return;
    }
    for (QWidget *entry : _overlay.entries()) {
        if (focus != nullptr && (entry == focus || entry->isAncestorOf(focus))) {
            return;
        }
    }
    QWidget *last = _lastInRoute.value(top).data();
    if (canTakeFocus(last, top)) {
        last->setFocus(Qt::OtherFocusReason);
        return;
    }
    focusFirstField(top);
    if (!top->isAncestorOf(QApplication::focusWidget())) {
        top->setFocus(Qt::OtherFocusReason);
    }
}
