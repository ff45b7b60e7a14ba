#include "event_log.h"

#include "data/events/event_store_sqlite.h"

#include <utility>

EventLog::EventLog(EventStoreSqlite &store, const Clock &clock, UlidGenerator &ids, QObject *parent)
    : QObject(parent)
    , _store(store)
    , _clock(clock)
    , _ids(ids)
{
}

EventLog::~EventLog() = default;

Event EventLog::record(EventType type, const Identity &identity, Json payload, const EventProjection &project)
{
    Event event = _store.append(
        [&](qint64 sequence) {
            return Event::create(identity, type, std::move(payload), sequence, _clock, _ids);
        },
        [&](const Event &stored) {
            if (project) {
                project(stored);
            }
            _projections.project(stored, EventOrigin::recorded);
        });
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
    const auto heldBefore = static_cast<std::ptrdiff_t>(_held.size());
    ++_unitDepth;
    try {
        _store.inOneUnit(work);
    } catch (...) {
        --_unitDepth;
        _held.erase(_held.begin() + heldBefore, _held.end());
        throw;
    }
    --_unitDepth;
    if (_unitDepth > 0) {
        return;
    }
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
