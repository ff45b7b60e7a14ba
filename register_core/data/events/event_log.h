#pragma once

#include "data/events/event_projections.h"
#include "data/events/events_types.h"
#include "domain/events/event.h"

#include <QObject>

#include <functional>
#include <vector>

class Clock;
class EventStoreSqlite;
class UlidGenerator;

// The register's event log: every event is born here, numbered, stored and applied to this
// register's own tables in one unit. Pushing it to the server is another role's work.
class EventLog final : public QObject
{
    Q_OBJECT

public:
    EventLog(EventStoreSqlite &store, const Clock &clock, UlidGenerator &ids, QObject *parent = nullptr);
    ~EventLog() override;

    // The only way an event comes into existence. Numbering, storing, `project` (the recording
    // store's own write) and then the projections registered for recorded events of its type
    // commit together: when any of them throws, nothing is recorded and the error reaches the caller.
    Event record(EventType type, const Identity &identity, Json payload, const EventProjection &project = {});
    // Runs `work` as one unit: the events it records, their projections and its other writes
    // commit together or not at all. `recorded` is emitted for them once the whole unit committed.
    void recordTogether(const std::function<void()> &work);
    // Binds the register's identity, for the stores and screens that record events.
    EventRecorder recorderFor(Identity identity);

    EventStoreSqlite &store() { return _store; }
    // The table both recorded and pulled events go through.
    EventProjections &projections() { return _projections; }

signals:
    // After the event is committed; a receiver must not throw.
    void recorded(const Event &event);

private:
    EventStoreSqlite &_store;
    const Clock &_clock;
    UlidGenerator &_ids;
    EventProjections _projections;
    // Events recorded inside a unit that has not committed yet.
    std::vector<Event> _held;
    int _unitDepth = 0;
};
