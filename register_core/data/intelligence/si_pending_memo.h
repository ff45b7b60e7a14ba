#pragma once

#include "data/intelligence/si_suggestion.h"

#include <QDateTime>
#include <QMetaObject>

#include <memory>

class EventLog;

// The register's last computed pending suggestions. Gathering runs the engine over the whole
// catalogue, so the badge, the screens and the automatic approval share one list until 300 s have
// passed, an event was recorded here or the number of decided keys changed.
class SiPendingMemo final
{
public:
    static constexpr qint64 lifetimeSeconds = 300;

    // Counts every event the log records from now on.
    explicit SiPendingMemo(EventLog &log);
    ~SiPendingMemo();
    SiPendingMemo(const SiPendingMemo &) = delete;
    SiPendingMemo &operator=(const SiPendingMemo &) = delete;

    // The stored list, when it still holds at `now` with `decidedCount` decided keys.
    bool holds(const QDateTime &now, qint64 decidedCount) const;
    // Events recorded so far; a list gathered in slices is stored with the count at its start, so an
    // event recorded meanwhile expires it.
    qint64 recorded() const { return _recorded; }
    void store(const QDateTime &now, qint64 decidedCount, std::shared_ptr<const SiSuggestionList> all,
               std::shared_ptr<const SiSuggestionList> withoutPeople);
    void store(const QDateTime &now, qint64 decidedCount, qint64 recordedCount,
               std::shared_ptr<const SiSuggestionList> all,
               std::shared_ptr<const SiSuggestionList> withoutPeople);
    const std::shared_ptr<const SiSuggestionList> &all() const { return _all; }
    // The same list without the findings about people.
    const std::shared_ptr<const SiSuggestionList> &withoutPeople() const { return _withoutPeople; }

    // The automatic approval runs one at a time per register: the one that would start while another
    // runs does nothing.
    bool isAutoApproving() const { return _autoApproving; }
    void setAutoApproving(bool running) { _autoApproving = running; }

private:
    QMetaObject::Connection _listener;
    bool _autoApproving = false;
    qint64 _recorded = 0;
    qint64 _recordedAtCompute = -1;
    qint64 _decidedAtCompute = -1;
    QDateTime _computedAt;
    std::shared_ptr<const SiSuggestionList> _all;
    std::shared_ptr<const SiSuggestionList> _withoutPeople;
};
