#include "event_log.h"

#include "data/events/event_store_sqlite.h"
#include "domain/errors.h"

namespace {

class WalkGuard final
{
public:
    explicit WalkGuard(int &depth)
        : _depth(depth)
    {
        ++_depth;
    }
    ~WalkGuard() { --_depth; }
    WalkGuard(const WalkGuard &) = delete;
    WalkGuard &operator=(const WalkGuard &) = delete;

private:
    int &_depth;
};

} // namespace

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
            runLocalAppliers(stored);
        });
    // The event is committed: from here on nothing may throw, or a caller's retry would record
    // the same fact twice.
    emit recorded(event);
    return event;
}

EventRecorder EventLog::recorderFor(Identity identity)
{
    return
        [this, identity = std::move(identity)](EventType type, Json payload, const EventProjection &project) {
            return record(type, identity, std::move(payload), project);
        };
}

void EventLog::addLocalApplier(EventProjection applier)
{
    if (_walkingAppliers > 0) {
        throw StateError(QStringLiteral("No se puede agregar un aplicador mientras se registra un evento."));
    }
    _localAppliers.push_back(std::move(applier));
}

void EventLog::runLocalAppliers(const Event &event)
{
    WalkGuard walking(_walkingAppliers);
    for (const EventProjection &applier : _localAppliers) {
        applier(event);
    }
}
