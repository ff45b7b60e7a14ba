#pragma once

#include "domain/events/event.h"

#include <QString>

#include <functional>

// An event the server (or this register, for a stored row it cannot read) refused, and why.
struct RefusedEvent
{
    QString id;
    QString reason;

    bool operator==(const RefusedEvent &) const = default;
};

// Applies a just-recorded event to this register's own tables, inside the recording's savepoint.
using EventProjection = std::function<void(const Event &)>;

// Records an event of this register's identity: type, payload and its own projection.
using EventRecorder = std::function<Event(EventType type, Json payload, const EventProjection &project)>;

// Runs `work` as one unit of the log: the events it records and its other writes commit together,
// and none of them is announced before the whole unit committed.
using EventUnit = std::function<void(const std::function<void()> &work)>;
