#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <QString>

#include <chrono>
#include <vector>

class Clock;

namespace SQLite {
class Database;
}

// A pulled event that could not be applied, kept until a later pass applies it.
struct PullFailure
{
    // The event as received.
    Json event;
    QString error;
    int attempts = 1;
    Timestamp lastFailedAt{};

    // "evento <id> (<type>): <error>"
    QString text() const;
};

// The pulled events waiting for another try, in table `pull_failures`. The cursor moves past an
// event that fails for a reason of its own, so the events behind it are not held up; this table
// keeps it so that it is neither lost nor forgotten. Tries are spaced out: an event that failed
// once usually fails again until something else arrives, and a pass comes every few seconds.
class PullFailureStore final
{
public:
    static constexpr std::chrono::minutes firstRetryDelay{1};
    static constexpr std::chrono::minutes longestRetryDelay{60};

    PullFailureStore(SQLite::Database &connection, const Clock &clock);

    void migrate();
    // Adds the event, or counts one more attempt with the new error.
    void record(const Json &event, const QString &error);
    void remove(const Json &event);
    // Oldest first.
    std::vector<PullFailure> all() const;
    // The events whose next try has come, oldest first. An event of a type this version does
    // not know is never due: only a newer version of the program can apply it.
    std::vector<PullFailure> due() const;
    qint64 count() const;

    // One minute after the first failure, then twice as long after each further one, up to an hour.
    static std::chrono::minutes retryDelay(int attempts);
    // Whether this version reads the event's "type"; an event without a text type counts as known
    // (it is malformed, and a newer version would not read it either).
    static bool hasKnownType(const Json &event);

private:
    SQLite::Database &_connection;
    const Clock &_clock;
};
