/*
 * Decides whether the last computed suggestion lists can still be served, by comparing the clock,
 * the decided count and a running count of recorded events with the values saved beside the lists.
 */
#include "data/intelligence/si_pending_memo.h"

#include "data/events/event_log.h"

#include <cstdlib>

SiPendingMemo::SiPendingMemo(EventLog &log)
    : _listener(QObject::connect(&log, &EventLog::recorded, &log, [this](const Event &) { ++_recorded; }))
{
}

SiPendingMemo::~SiPendingMemo()
{
    // The connected lambda holds `this`, so a log that outlives the memo would otherwise count
    // into a destroyed object.
    QObject::disconnect(_listener);
}

bool SiPendingMemo::holds(const QDateTime &now, qint64 decidedCount) const
{
    // Either direction: a clock set back a little does not throw the list away.
    return _all && _computedAt.isValid() && decidedCount == _decidedAtCompute
           && _recorded == _recordedAtCompute
           && std::llabs(_computedAt.msecsTo(now)) < lifetimeSeconds * 1000;
}

void SiPendingMemo::store(const QDateTime &now, qint64 decidedCount,
                          std::shared_ptr<const SiSuggestionList> all,
                          std::shared_ptr<const SiSuggestionList> withoutPeople)
{
    // Takes the event count as it is now, which suits a list gathered without events arriving in
    // between.
    store(now, decidedCount, _recorded, std::move(all), std::move(withoutPeople));
}

void SiPendingMemo::store(const QDateTime &now, qint64 decidedCount, qint64 recordedCount,
                          std::shared_ptr<const SiSuggestionList> all,
                          std::shared_ptr<const SiSuggestionList> withoutPeople)
{
    _computedAt = now;
    _decidedAtCompute = decidedCount;
    _recordedAtCompute = recordedCount;
    _all = std::move(all);
    _withoutPeople = std::move(withoutPeople);
}
