#pragma once

#include "telemetry/activity_source.h"

#include <QStringList>

namespace SQLite {
class Database;
}

// Reads the activity from the register's event log.
class EventLogActivitySource final : public ActivitySource
{
public:
    explicit EventLogActivitySource(SQLite::Database &connection);

    std::vector<ActivityEvent> since(Timestamp from) override;

    // The counted event types, in the order the report's module table lists them.
    static const QStringList &countedTypes();

private:
    SQLite::Database &_connection;
};
