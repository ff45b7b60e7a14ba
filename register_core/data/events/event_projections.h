#pragma once

#include "data/events/events_types.h"
#include "domain/events/event.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

// Where an event reaches this register's stores from.
enum class EventOrigin {
    recorded, // recorded here, inside the recording's savepoint
    pulled,   // another register's, inside the pulled page's savepoint
};

// Which origins a store's projection takes.
enum class ProjectionReach { recorded, pulled, both };

// The one table from event type to the stores that project it, in the order they run. The event
// log walks it for every event recorded here, the pull synchronizer for every event pulled from
// another register, so a store registers its projection once and both roads reach it. The session
// fills it when it opens; a type nobody registered reaches no store.
class EventProjections final
{
public:
    // Makes ready what a route writes to (a store and its tables) before any savepoint needs it.
    using Preparation = std::function<void()>;

    void on(EventType type, const QString &store, ProjectionReach reach, EventProjection project,
            Preparation prepare = {});
    void on(std::initializer_list<EventType> types, const QString &store, ProjectionReach reach,
            const EventProjection &project, const Preparation &prepare = {});
    void on(std::span<const EventType> types, const QString &store, ProjectionReach reach,
            const EventProjection &project, const Preparation &prepare = {});

    // Runs every route of the event's type that takes its origin, in registration order; the first
    // failure stops the walk and reaches the caller, whose savepoint undoes the others. Registering a
    // route while a walk is in progress fails the event being projected.
    void project(const Event &event, EventOrigin origin) const;
    // Runs the preparations of the routes that take `origin`, once per store.
    void prepare(EventOrigin origin) const;

    // The stores an event of `type` and `origin` reaches, in the order they run.
    QStringList storesOf(EventType type, EventOrigin origin) const;

private:
    struct Route
    {
        QString store;
        ProjectionReach reach;
        EventProjection project;
        Preparation prepare;
    };

    static bool takes(const Route &route, EventOrigin origin);

    std::array<std::vector<Route>, eventTypeCount> _routes;
    mutable int _walking = 0;
};
