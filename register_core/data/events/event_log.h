#pragma once

#include "data/events/events_types.h"
#include "domain/event.h"

#include <QObject>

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

    // The only way an event comes into existence. Numbering, storing, `project` (this register's
    // own read models) and the registered local appliers commit together: when any of them
    // throws, nothing is recorded and the error reaches the caller.
    Event record(EventType type, const Identity &identity, Json payload, const EventProjection &project = {});
    // Binds the register's identity, for the stores and screens that record events.
    EventRecorder recorderFor(Identity identity);
    // Appliers run in registration order on every recorded event; the list only grows. Adding
    // one while the list is being walked fails the recording in progress.
    void addLocalApplier(EventProjection applier);

    EventStoreSqlite &store() { return _store; }

signals:
    // After the event is committed; a receiver must not throw.
    void recorded(const Event &event);

private:
    void runLocalAppliers(const Event &event);

    EventStoreSqlite &_store;
    const Clock &_clock;
    UlidGenerator &_ids;
    std::vector<EventProjection> _localAppliers;
    int _walkingAppliers = 0;
};
