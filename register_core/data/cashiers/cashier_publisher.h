#pragma once

#include "data/events/events_types.h"

#include <QString>

namespace SQLite {
class Database;
}

// Sends every local change to a person out as one `cashier.saved` event with the whole person.
// A change is marked in its row when it is stored; the mark is cleared in the same savepoint that
// records the event, so a failed recording leaves it for the next chance instead of losing it.
// Without a recorder (a database being rebuilt or read after damage) nothing is published.
class CashierPublisher final
{
public:
    CashierPublisher(SQLite::Database &database, EventRecorder record);

    // The assignments that mark a row changed here; joined into each local UPDATE.
    static constexpr const char *markChanged = "updated_at = :now, source = 'register', publish_pending = 1";

    // Publishes every marked person, oldest first. Never throws: a failure is logged and the rest
    // wait for the next call.
    void publishPending();

private:
    void publish(const QString &id);

    SQLite::Database &_database;
    EventRecorder _record;
};
