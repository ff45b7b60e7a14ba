/*
 * Keeps a list of routes per event type and runs them in registration order. Registrations end in
 * `add`, which refuses them while routes are being walked. `project` runs what belongs with the
 * event; for a recorded event the follow-up routes are left out, `followUpsOwedBy` names the
 * stores that owe one, and `followUp` later runs them store by store, with the caller remembering
 * the debt in between. The hooks for pulled pages and the first pull are separate lists.
 */
#include "data/events/event_projections.h"

#include "domain/base/errors.h"

namespace {

// Counts instead of setting a flag because a projection may start another walk; the destructor
// lowers the count when a route throws as well.
class ProjectionWalkGuard final
{
public:
    explicit ProjectionWalkGuard(int &depth)
        : _depth(depth)
    {
        ++_depth;
    }
    ~ProjectionWalkGuard() { --_depth; }
    ProjectionWalkGuard(const ProjectionWalkGuard &) = delete;
    ProjectionWalkGuard &operator=(const ProjectionWalkGuard &) = delete;

private:
    int &_depth;
};

std::size_t routeIndexOf(EventType type)
{
    // The enum value is the index, so the values must lie below `eventTypeCount`; `at` throws for
    // one that does not.
    return static_cast<std::size_t>(type);
}

} // namespace

void EventProjections::on(EventType type, const QString &store, ProjectionReach reach,
                          EventProjection project, Preparation prepare)
{
    add(type, Route{store, reach, std::move(project), std::move(prepare), ProjectionStage::withTheEvent, {}});
}

void EventProjections::on(std::initializer_list<EventType> types, const QString &store, ProjectionReach reach,
                          const EventProjection &project, const Preparation &prepare)
{
    on(std::span<const EventType>(types.begin(), types.size()), store, reach, project, prepare);
}

void EventProjections::on(std::span<const EventType> types, const QString &store, ProjectionReach reach,
                          const EventProjection &project, const Preparation &prepare)
{
    // Each type gets its own copy of the functions, so state they capture by value is not shared
    // between types.
    for (EventType type : types) {
        on(type, store, reach, project, prepare);
    }
}

void EventProjections::onFollowUp(EventType type, const QString &store, ProjectionReach reach,
                                  EventProjection project, Owed owed, Preparation prepare)
{
    add(type, Route{store, reach, std::move(project), std::move(prepare), ProjectionStage::followUp,
                    std::move(owed)});
}

void EventProjections::add(EventType type, Route route)
{
    // Adding to a vector can move its elements, which would break the loop that is running over
    // them.
    if (_walking > 0) {
        throw StateError(QStringLiteral("No se puede agregar un aplicador mientras se registra un evento."));
    }
    _routes.at(routeIndexOf(type)).push_back(std::move(route));
}

void EventProjections::project(const Event &event, EventOrigin origin) const
{
    ProjectionWalkGuard walking(_walking);
    for (const Route &route : _routes.at(routeIndexOf(event.type()))) {
        if (runsWithTheEvent(route, origin)) {
            route.project(event);
        }
    }
}

QStringList EventProjections::followUpsOwedBy(const Event &event) const
{
    ProjectionWalkGuard walking(_walking);
    QStringList owed;
    for (const Route &route : _routes.at(routeIndexOf(event.type()))) {
        // One route that owes is enough to list the store, and the store is listed once however
        // many of its routes owe.
        if (isFollowUp(route) && (!route.owed || route.owed(event)) && !owed.contains(route.store)) {
            owed.append(route.store);
        }
    }
    return owed;
}

void EventProjections::followUp(const Event &event, const QString &store) const
{
    ProjectionWalkGuard walking(_walking);
    bool found = false;
    for (const Route &route : _routes.at(routeIndexOf(event.type()))) {
        // `owed` is not asked again: all the follow-up routes of the store run, even one that did
        // not itself owe. If one throws, the earlier ones have already run.
        if (isFollowUp(route) && route.store == store) {
            found = true;
            route.project(event);
        }
    }
    if (!found) {
        throw StateError(QStringLiteral("Esta versión de Lumaro no sabe aplicar «%1» a un evento «%2».")
                             .arg(store, eventTypeKey(event.type())));
    }
}

void EventProjections::onPulledPageEnd(std::function<void()> finish)
{
    _pulledPageEnds.push_back(std::move(finish));
}

void EventProjections::finishPulledPage() const
{
    for (const std::function<void()> &finish : _pulledPageEnds) {
        finish();
    }
}

void EventProjections::aroundFirstPull(std::function<void()> start,
                                       std::function<void(const FirstPullFinishProgress &)> finish)
{
    _firstPullStarts.push_back(std::move(start));
    _firstPullFinishes.push_back(std::move(finish));
}

void EventProjections::startFirstPull() const
{
    for (const std::function<void()> &start : _firstPullStarts) {
        start();
    }
}

void EventProjections::finishFirstPull(const FirstPullFinishProgress &progress) const
{
    const int count = static_cast<int>(_firstPullFinishes.size());
    for (int index = 0; index < count; ++index) {
        FirstPullFinishProgress share;
        if (progress) {
            // With two finishes, the second at 50 percent reports (1 * 100 + 50) / 2 = 75. The
            // function refers to `progress` of this call, so a finish must not keep it for later.
            // Without a listener it stays empty, and a finish has to test it before calling.
            share = [&progress, index, count](int percent) { progress((index * 100 + percent) / count); };
        }
        _firstPullFinishes[static_cast<std::size_t>(index)](share);
    }
}

void EventProjections::prepare(EventOrigin origin) const
{
    QStringList prepared;
    for (const std::vector<Route> &routes : _routes) {
        for (const Route &route : routes) {
            // The first route of a store that has a preparation speaks for the store; later ones
            // are skipped. Follow-up routes are prepared too, since the stage is not looked at.
            if (route.prepare && takes(route, origin) && !prepared.contains(route.store)) {
                prepared.append(route.store);
                route.prepare();
            }
        }
    }
}

QStringList EventProjections::storesOf(EventType type, EventOrigin origin) const
{
    QStringList stores;
    for (const Route &route : _routes.at(routeIndexOf(type))) {
        if (runsWithTheEvent(route, origin)) {
            // A store with two matching routes appears twice here, unlike in the follow-up lists.
            stores.append(route.store);
        }
    }
    return stores;
}

QStringList EventProjections::followUpsOf(EventType type) const
{
    QStringList stores;
    for (const Route &route : _routes.at(routeIndexOf(type))) {
        // Without an event `owed` cannot be asked, so this may name more stores than a given event
        // owes.
        if (isFollowUp(route) && !stores.contains(route.store)) {
            stores.append(route.store);
        }
    }
    return stores;
}

bool EventProjections::runsWithTheEvent(const Route &route, EventOrigin origin)
{
    // A follow-up route that takes both origins gives false for a recorded event and true for a
    // pulled one.
    return takes(route, origin)
           && (origin == EventOrigin::pulled || route.stage == ProjectionStage::withTheEvent);
}

bool EventProjections::isFollowUp(const Route &route)
{
    // A follow-up route that takes only pulled events is therefore never owed; it runs with its
    // page.
    return route.stage == ProjectionStage::followUp && takes(route, EventOrigin::recorded);
}

bool EventProjections::takes(const Route &route, EventOrigin origin)
{
    switch (route.reach) {
    case ProjectionReach::both:
        return true;
    case ProjectionReach::recorded:
        return origin == EventOrigin::recorded;
    case ProjectionReach::pulled:
        return origin == EventOrigin::pulled;
    }
    return false;
}
