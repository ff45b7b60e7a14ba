/*
 * Turns uneven wheel and trackpad input into a decaying series of small scroll steps. Accepted
 * events add their distance to a record per device and ask for a frame; each frame releases part
 * of every record's distance through the dispatch function and asks for another while distance is
 * left. The frame function has to run its callback later for anything to move.
 */
#include "scroll_input_filter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double easing = 0.22;
constexpr double wheelGain = 0.7;
constexpr double maxHeld = 420.0;
constexpr double maxFling = 160.0;
constexpr double flingFactor = 5.0;
constexpr double maxWheel = 120.0;

// Each axis is limited on its own, so a diagonal can change direction: (500, 100) limited to 420
// gives (420, 100).
QPointF clamped(QPointF value, double limit)
{
    return {std::clamp(value.x(), -limit, limit), std::clamp(value.y(), -limit, limit)};
}

double length(QPointF value)
{
    return std::hypot(value.x(), value.y());
}

// An exact comparison is enough, because the last step subtracts the remaining distance from
// itself.
bool isZero(QPointF value)
{
    return value.x() == 0.0 && value.y() == 0.0;
}

} // namespace

ScrollInputFilter::ScrollInputFilter(PixelRatio pixelRatio, Dispatch dispatch, RequestFrame requestFrame,
                                     bool smoothTrackpad)
    : _pixelRatio(std::move(pixelRatio))
    , _dispatch(std::move(dispatch))
    , _requestFrame(std::move(requestFrame))
    , _smoothTrackpad(smoothTrackpad)
{
}

QPointF ScrollInputFilter::normalizeWheel(QPointF delta, double devicePixelRatio)
{
    const auto axis = [devicePixelRatio](double value) {
        // Some drivers report a negative step as its unsigned 32-bit wrap-around.
        if (std::abs(value) >= 1000000.0) {
            // At a ratio of 1, a value just below 4294967296 becomes about -200, which the clamp
            // then limits to -120.
            value = -value * devicePixelRatio / 2147483648.0 * 100.0;
        }
        return std::clamp(value, -maxWheel, maxWheel);
    };
    return {axis(delta.x()), axis(delta.y())};
}

ScrollInputFilter::Pending *ScrollInputFilter::find(quint64 deviceId)
{
    const auto found = std::find_if(_pending.begin(), _pending.end(),
                                    [deviceId](const Pending &p) { return p.deviceId == deviceId; });
    return found == _pending.end() ? nullptr : &*found;
}

ScrollInputFilter::Pending &ScrollInputFilter::add(const PointerScroll &event, QPointF distance)
{
    Pending *pending = find(event.deviceId);
    if (pending == nullptr) {
        _pending.push_back(Pending{event.deviceId, event, {}, {}});
        pending = &_pending.back();
    }
    // The distance still held follows the newest event, so it goes to that event's target and
    // position.
    pending->event = event;
    pending->remaining = clamped(pending->remaining + distance, maxHeld);
    schedule();
    return *pending;
}

void ScrollInputFilter::schedule()
{
    if (_scheduled) {
        return;
    }
    // Set before the request: if the frame function ran the callback at once, setting it
    // afterwards would leave it true with no frame to come.
    _scheduled = true;
    _requestFrame([this] { tick(); });
}

bool ScrollInputFilter::handle(const PointerScroll &event)
{
    if (event.kind == ScrollEventKind::scroll && event.device == ScrollDeviceKind::mouse) {
        const double ratio = _pixelRatio ? _pixelRatio() : 1.0;
        // A wheel step of 120 adds 84, of which the first frame releases 18.48.
        add(event, normalizeWheel(event.delta, ratio) * wheelGain);
        return true;
    }
    if (!_smoothTrackpad || event.device != ScrollDeviceKind::trackpad) {
        return false;
    }
    switch (event.kind) {
    case ScrollEventKind::panZoomStart:
        if (Pending *pending = find(event.deviceId)) {
            pending->lastDelta = {};
        }
        return true;
    case ScrollEventKind::panZoomEnd:
        if (Pending *pending = find(event.deviceId)) {
            // A last movement of 20 flings 100 further; one of 40 would give 200 and is limited to
            // 160.
            const QPointF fling = clamped(pending->lastDelta * flingFactor, maxFling);
            const PointerScroll stored = pending->event;
            // The fling uses the last movement's event, not the end event. Clearing the movement
            // lets a later frame drop the record, and add requests a frame even for a zero fling.
            add(stored, fling).lastDelta = {};
        }
        return true;
    case ScrollEventKind::panZoomUpdate: {
        // The finger's movement becomes the opposite scroll distance.
        const QPointF distance = -event.delta;
        // An update without movement leaves the last movement in place for the fling.
        if (!isZero(distance)) {
            add(event, distance).lastDelta = distance;
        }
        return true;
    }
    default:
        return false;
    }
}

void ScrollInputFilter::tick()
{
    // Cleared first, so that input arriving during a dispatch can request the next frame.
    _scheduled = false;
    // Dispatching runs outside code that may add a device and reallocate the vector, so the loop
    // walks a copy and looks each record up afresh.
    const std::vector<Pending> entries = _pending;
    std::vector<quint64> finished;
    for (const Pending &entry : entries) {
        Pending *pending = find(entry.deviceId);
        if (pending == nullptr) {
            continue;
        }
        if (isZero(pending->remaining)) {
            // A gesture still in progress keeps its record for the fling at its end.
            if (isZero(pending->lastDelta)) {
                finished.push_back(entry.deviceId);
            }
            continue;
        }
        QPointF step = pending->remaining * easing;
        // The tail is released in one piece, as shares of it would shrink without reaching zero:
        // with 4 left the step would be 0.88, so all 4 go.
        if (!(length(pending->remaining) > 2.0 && length(step) >= 1.0)) {
            step = pending->remaining;
        }
        // Subtracted before dispatching, since the pointer may no longer be valid afterwards.
        pending->remaining -= step;
        PointerScroll synthetic = pending->event;
        synthetic.kind = ScrollEventKind::scroll;
        synthetic.delta = step;
        _dispatch(synthetic);
    }
    std::erase_if(_pending, [&finished](const Pending &p) {
        return std::find(finished.begin(), finished.end(), p.deviceId) != finished.end();
    });
    // A gesture that rests with nothing left keeps its record but requests no frames.
    if (std::any_of(_pending.begin(), _pending.end(),
                    [](const Pending &p) { return !isZero(p.remaining); })) {
        schedule();
    }
}
