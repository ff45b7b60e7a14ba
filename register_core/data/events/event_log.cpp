/*
 * Records events by appending them to the store and applying their projections inside that append,
 * then announces them through `recorded`. A lone event is announced at once; inside
 * `recordTogether` events wait in `_held` until the outermost unit has committed. Holds on the
 * clock nest with the units, so everything in one unit shares one time.
 */
#include "event_log.h"

#include "data/events/event_store_sqlite.h"

#include <QScopeGuard>

#include <utility>

FactClock::FactClock(const Clock &follows)
    : _follows(follows)
{
}

Timestamp FactClock::now() const
{
    if (_held == 0) {
        return _follows.now();
    }
    if (!_fact) {
        _fact = _follows.now();
    }
    return *_fact;
}

void FactClock::hold()
{
    ++_held;
}

void FactClock::release()
{
    // Only the outermost release forgets the time, so an event inside a unit does not end the
    // unit's.
    if (--_held == 0) {
        _fact.reset();
    }
}

EventLog::EventLog(EventStoreSqlite &store, const Clock &clock, UlidGenerator &ids, QObject *parent)
    : QObject(parent)
    , _store(store)
    , _factClock(clock)
    , _ids(ids)
{
}

EventLog::~EventLog() = default;

Event EventLog::record(EventType type, const Identity &identity, Json payload, const EventProjection &project)
{
    _factClock.hold();
    auto released = qScopeGuard([this] { _factClock.release(); });
    Event event = _store.append(
        [&](qint64 sequence) {
            return Event::create(identity, type, std::move(payload), sequence, _factClock, _ids);
        },
        [&](const Event &stored) {
            if (project) {
                project(stored);
            }
            _projections.project(stored, EventOrigin::recorded);
        });
    // Released before the signal so that receivers of a lone event read the running clock;
    // dismissing the guard prevents a second release.
    released.dismiss();
    _factClock.release();
    if (_unitDepth > 0) {
        _held.push_back(event);
        return event;
    }
    // The event is committed: from here on nothing may throw, or a caller's retry would record
    // the same fact twice.
    emit recorded(event);
    return event;
}

void EventLog::recordTogether(const std::function<void()> &work)
{
    // A failed inner unit drops only its own events: with 2 held before and 3 added, the first 2
    // stay.
    const auto heldBefore = static_cast<std::ptrdiff_t>(_held.size());
    ++_unitDepth;
    _factClock.hold();
    try {
        _store.inOneUnit(work);
    } catch (...) {
        _factClock.release();
        --_unitDepth;
        _held.erase(_held.begin() + heldBefore, _held.end());
        throw;
    }
    _factClock.release();
    --_unitDepth;
    if (_unitDepth > 0) {
        return;
    }
    // Emptied before emitting, so receivers may record more events without disturbing this loop.
    const std::vector<Event> committed = std::exchange(_held, {});
    for (const Event &event : committed) {
        emit recorded(event);
    }
}

EventRecorder EventLog::recorderFor(Identity identity)
{
    return
        [this, identity = std::move(identity)](EventType type, Json payload, const EventProjection &project) {
            return record(type, identity, std::move(payload), project);
        };
}
