#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <vector>

enum class ScrollDeviceKind { mouse, trackpad, other };

enum class ScrollEventKind {
    scroll,        // a wheel step: `delta` is the scroll distance
    panZoomStart,  // a trackpad gesture begins
    panZoomUpdate, // the gesture moved: `delta` is the finger's movement
    panZoomEnd,
    other
};

// A pointer event as the filter sees it. Distances are logical pixels; a positive scroll
// distance moves towards the end (down, right).
struct PointerScroll
{
    ScrollEventKind kind = ScrollEventKind::other;
    ScrollDeviceKind device = ScrollDeviceKind::other;
    quint64 deviceId = 0;
    QPointF delta;
    // Copied into the synthetic events.
    quint64 timestamp = 0;
    QPointF position;
    QPointF globalPosition;
    QPointer<QObject> target;
};

// Smooth scrolling for every scrollable part of every screen: takes over mouse-wheel and trackpad
// pan events, collects their distance per device and releases it as synthetic scroll events,
// one per frame, each frame 22 % of what is left. A trackpad gesture that ends while moving gets
// a short fling.
class ScrollInputFilter final
{
public:
    using PixelRatio = std::function<double()>;
    // Hands a synthetic scroll event to the normal handling, past this filter.
    using Dispatch = std::function<void(const PointerScroll &)>;
    // Runs the callback once in the next frame.
    using RequestFrame = std::function<void(std::function<void()>)>;

    ScrollInputFilter(PixelRatio pixelRatio, Dispatch dispatch, RequestFrame requestFrame,
                      bool smoothTrackpad);

    // True when the filter took the event over.
    bool handle(const PointerScroll &event);
    // Releases one step of every device's distance.
    void tick();

    // Repairs wrapped-around wheel values and limits each axis to ±120.
    static QPointF normalizeWheel(QPointF delta, double devicePixelRatio);

    bool isScheduled() const { return _scheduled; }
    std::size_t pendingDevices() const { return _pending.size(); }

private:
    struct Pending
    {
        quint64 deviceId = 0;
        PointerScroll event;
        QPointF remaining;
        QPointF lastDelta;
    };

    Pending *find(quint64 deviceId);
    Pending &add(const PointerScroll &event, QPointF distance);
    void schedule();

    PixelRatio _pixelRatio;
    Dispatch _dispatch;
    RequestFrame _requestFrame;
    bool _smoothTrackpad;
    std::vector<Pending> _pending; // in the order the devices first appeared
    bool _scheduled = false;
};
