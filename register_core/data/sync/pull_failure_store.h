#pragma once

#include "domain/json.h"

#include <QString>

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

    // "evento <id> (<type>): <error>"
    QString text() const;
};

// The pulled events waiting for another try, in table `pull_failures`. The cursor moves past an
// event that fails for a reason of its own, so the events behind it are not held up; this table
// keeps it so that it is neither lost nor forgotten.
class PullFailureStore final
{
public:
    PullFailureStore(SQLite::Database &connection, const Clock &clock);

    void migrate();
    // Adds the event, or counts one more attempt with the new error.
    void record(const Json &event, const QString &error);
    void remove(const Json &event);
    // Oldest first.
    std::vector<PullFailure> all() const;
    qint64 count() const;

private:
    SQLite::Database &_connection;
    const Clock &_clock;
};
