/*
 * Takes wheel events away from widgets, lets a scroll filter spread their distance over frames,
 * and sends the result back as new wheel events. An application-wide event filter converts each
 * event to the filter's own form; the filter later calls back with one step per frame, which is
 * rounded to whole units and sent to the widget that was first addressed. A flag set during that
 * sending keeps the new events from being filtered again.
 */
#include "lumaro_binding.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

constexpr int frameMillis = 16;

double firstViewPixelRatio()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return windows.isEmpty() ? 1.0 : windows.first()->devicePixelRatio();
}

} // namespace

LumaroBinding &LumaroBinding::ensureInitialized(QApplication &application)
{
    if (auto *existing = application.findChild<LumaroBinding *>(QString(), Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    // The application is the parent, so it deletes the binding, and the search above finds it on
    // later calls.
    auto *binding = new LumaroBinding({}, &application);
    application.installEventFilter(binding);
    return *binding;
}

LumaroBinding::LumaroBinding(ScrollInputFilter::RequestFrame requestFrame, QObject *parent)
    : QObject(parent)
{
    if (!requestFrame) {
        requestFrame = [this](std::function<void()> callback) {
            // With this object as the timer's context, a pending frame is dropped when the binding
            // is destroyed.
            QTimer::singleShot(frameMillis, this, std::move(callback));
        };
    }
    _filter = std::make_unique<ScrollInputFilter>(
        firstViewPixelRatio, [this](const PointerScroll &scroll) { dispatchDirect(scroll); },
        std::move(requestFrame), true);
}

PointerScroll LumaroBinding::toPointerScroll(const QWheelEvent &event, QObject *target)
{
    PointerScroll scroll;
    const QPointingDevice *device = event.pointingDevice();
    scroll.deviceId = device != nullptr ? static_cast<quint64>(device->systemId()) : 0;
    const bool trackpad = device != nullptr && device->type() == QInputDevice::DeviceType::TouchPad;
    scroll.device = trackpad ? ScrollDeviceKind::trackpad : ScrollDeviceKind::mouse;
    scroll.timestamp = event.timestamp();
    scroll.position = event.position();
    scroll.globalPosition = event.globalPosition();
    scroll.target = target;
    switch (event.phase()) {
    case Qt::NoScrollPhase:
        scroll.kind = ScrollEventKind::scroll;
        // The wheel's forward turn (positive) scrolls back towards the start.
        scroll.delta = -QPointF(event.angleDelta());
        break;
    case Qt::ScrollBegin:
        scroll.kind = ScrollEventKind::panZoomStart;
        break;
    case Qt::ScrollUpdate:
        scroll.kind = ScrollEventKind::panZoomUpdate;
        // The sign stays the finger's here; the filter turns it into a scroll distance.
        scroll.delta = QPointF(event.pixelDelta());
        break;
    case Qt::ScrollEnd:
        scroll.kind = ScrollEventKind::panZoomEnd;
        break;
    case Qt::ScrollMomentum:
        // The filter declines this kind, so the system's own momentum events reach the widget
        // unchanged.
        scroll.kind = ScrollEventKind::other;
        break;
    }
    if (trackpad && scroll.kind == ScrollEventKind::scroll) {
        // A touchpad without phases scrolls by its own pixels, like a finger.
        scroll.kind = ScrollEventKind::other;
    }
    return scroll;
}

bool LumaroBinding::eventFilter(QObject *watched, QEvent *event)
{
    if (_dispatching || event->type() != QEvent::Wheel || !watched->isWidgetType()) {
        return false;
    }
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (!_filter->handle(toPointerScroll(*wheel, watched))) {
        return false;
    }
    // Qt offers an unaccepted wheel event to the parent widget, where the same step would be
    // counted again.
    event->accept();
    return true;
}

void LumaroBinding::dispatchDirect(const PointerScroll &scroll)
{
    QObject *target = scroll.target.data();
    // The widget may have been destroyed in the frames since its event was taken.
    if (target == nullptr) {
        return;
    }
    QPointF &carry = _carry[scroll.deviceId];
    const QPointF wanted = scroll.delta + carry;
    // Truncation goes towards zero in both directions, and the signed rest waits for the next
    // step: 18.48 sends 18 and keeps 0.48, then 14.41 makes 14.89, which sends 14 and keeps 0.89.
    const QPoint whole(static_cast<int>(std::trunc(wanted.x())), static_cast<int>(std::trunc(wanted.y())));
    carry = wanted - QPointF(whole);
    if (whole.isNull()) {
        return;
    }
    // Back in Qt's sign: a positive distance towards the end is a negative wheel value.
    const QPoint qtDelta = -whole;
    QWheelEvent synthetic(scroll.position, scroll.globalPosition, qtDelta, qtDelta, Qt::NoButton,
                          QGuiApplication::keyboardModifiers(), Qt::NoScrollPhase, false,
                          Qt::MouseEventSynthesizedByApplication);
    synthetic.setTimestamp(scroll.timestamp);
    // sendEvent delivers before it returns, so the flag covers exactly this event and whatever its
    // handling sends in turn.
    _dispatching = true;
    QCoreApplication::sendEvent(target, &synthetic);
    _dispatching = false;
}
