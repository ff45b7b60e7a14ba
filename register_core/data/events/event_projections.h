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
    pulled,   // another register's, inside the pulled page's transaction
};

// Which origins a store's projection takes.
enum class ProjectionReach { recorded, pulled, both };

// When a route runs for an event recorded here. A pulled event runs every route inside its page's
// transaction, whichever stage it has.
enum class ProjectionStage {
    withTheEvent, // in the recording's unit: a failure records nothing
    // After the recording's unit, noted in it and retried from the log by event id until it holds:
    // the fact stands even while a store cannot take it yet.
    followUp,
};

// The one table from event type to the stores that project it, in the order they run. The event
// log walks it for every event recorded here, the pull synchronizer for every event pulled from
// another register, so a store registers its projection once and both roads reach it. The session
// fills it when it opens; a type nobody registered reaches no store.
class EventProjections final
{
public:
    // Makes ready what a route writes to (a store and its tables) before any savepoint needs it.
    using Preparation = std::function<void()>;
    // Whether an event recorded here owes a follow-up; decided in the recording's unit.
    using Owed = std::function<bool(const Event &)>;

    void on(EventType type, const QString &store, ProjectionReach reach, EventProjection project,
            Preparation prepare = {});
    void on(std::initializer_list<EventType> types, const QString &store, ProjectionReach reach,
            const EventProjection &project, const Preparation &prepare = {});
    void on(std::span<const EventType> types, const QString &store, ProjectionReach reach,
            const EventProjection &project, const Preparation &prepare = {});
    // A route of the follow-up stage; `owed` empty means every recorded event of the type owes it.
    void onFollowUp(EventType type, const QString &store, ProjectionReach reach, EventProjection project,
                    Owed owed = {}, Preparation prepare = {});

    // Runs every route of the event's type that takes its origin, in registration order; the first
    // failure stops the walk and reaches the caller, whose savepoint undoes the others. Registering a
    // route while a walk is in progress fails the event being projected.
    // A recorded event runs only the routes of the stage with the event.
    void project(const Event &event, EventOrigin origin) const;
    // The follow-ups a just-recorded event owes, in the order they run.
    QStringList followUpsOwedBy(const Event &event) const;
    // Runs the follow-up routes of `store` for an event recorded here. Throws StateError when no
    // such route is registered (a follow-up noted by another build): it stays owed.
    void followUp(const Event &event, const QString &store) const;
    // Work a store puts off to the end of a pulled page; it runs inside the page's transaction, after
    // the page's last event, in registration order.
    void onPulledPageEnd(std::function<void()> finish);
    void finishPulledPage() const;
    // How far the work after a first pull got, in percent: 0 first, then in order up to 100.
    using FirstPullFinishProgress = std::function<void(int percent)>;
    // Work around a register's first pull, which brings the whole business from the start of the log:
    // `start` runs before its first page, in a unit of its own; `finish` after its last page, or after
    // the page it failed on, telling its progress to the function it is given. Both run in
    // registration order.
    void aroundFirstPull(std::function<void()> start,
                         std::function<void(const FirstPullFinishProgress &)> finish);
    void startFirstPull() const;
    // `progress` hears the whole finish's share done, the registered finishes one after another.
    void finishFirstPull(const FirstPullFinishProgress &progress = {}) const;

    // Runs the preparations of the routes that take `origin`, once per store.
    void prepare(EventOrigin origin) const;

    // The stores an event of `type` and `origin` reaches, in the order they run, with the event.
    QStringList storesOf(EventType type, EventOrigin origin) const;
    // The follow-up stores an event of `type` recorded here may owe, in the order they run.
    QStringList followUpsOf(EventType type) const;

private:
    struct Route
    {
        QString store;
        ProjectionReach reach;
        EventProjection project;
        Preparation prepare;
        ProjectionStage stage = ProjectionStage::withTheEvent;
        Owed owed;
    };

    void add(EventType type, Route route);
    static bool takes(const Route &route, EventOrigin origin);
    static bool runsWithTheEvent(const Route &route, EventOrigin origin);
    static bool isFollowUp(const Route &route);

    std::array<std::vector<Route>, eventTypeCount> _routes;
    std::vector<std::function<void()>> _pulledPageEnds;
    std::vector<std::function<void()>> _firstPullStarts;
    std::vector<std::function<void(const FirstPullFinishProgress &)>> _firstPullFinishes;
    mutable int _walking = 0;
};
