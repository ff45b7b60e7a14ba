#pragma once

#include "data/events/event_projections.h"
#include "data/events/events_types.h"
#include "domain/base/clock.h"
#include "domain/events/event.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

class EventStoreSqlite;
class UlidGenerator;

// The clock the stores that write a fact's rows read. While an event or a unit of events is being
// recorded it reads one time, the first read's, so the rows of the fact carry the time its event
// keeps and rebuilding them from the event gives them back as they were; outside it follows the
// clock it was made from.
class FactClock final : public Clock
{
public:
    explicit FactClock(const Clock &follows);

    Timestamp now() const override;

    void hold();
    void release();

private:
    const Clock &_follows;
    int _held = 0;
    mutable std::optional<Timestamp> _fact;
};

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
    // For the stores that write what an event records: one time per recorded fact.
    const Clock &factClock() const { return _factClock; }
    // The table both recorded and pulled events go through.
    EventProjections &projections() { return _projections; }

signals:
    // After the event is committed; a receiver must not throw.
    void recorded(const Event &event);

private:
    EventStoreSqlite &_store;
    FactClock _factClock;
    UlidGenerator &_ids;
    EventProjections _projections;
    // Events recorded inside a unit that has not committed yet.
    std::vector<Event> _held;
    int _unitDepth = 0;
};
