/*
 * Answers the activity query from the events table, limited to rows this register produced and to
 * the types in the module table. That table drives both the placeholders and the bound values, so
 * a type added there is picked up here without touching the SQL.
 */
#include "event_log_activity_source.h"

#include "telemetry/telemetry_modules.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

EventLogActivitySource::EventLogActivitySource(SQLite::Database &connection)
    : _connection(connection)
{
}

const QStringList &EventLogActivitySource::countedTypes()
{
    static const QStringList types = [] {
        QStringList keys;
        for (const TelemetryModule &module : telemetryModules()) {
            keys.append(QString::fromLatin1(module.eventType));
        }
        return keys;
    }();
    return types;
}

std::vector<ActivityEvent> EventLogActivitySource::since(Timestamp from)
{
    const QStringList &types = countedTypes();
    QStringList marks;
    for (qsizetype i = 0; i < types.size(); ++i) {
        marks.append(QStringLiteral("?"));
    }
    // The trailing Z is cut before comparing because it sorts after a dot: as text, 10:00:00Z
    // would come after 10:00:00.500Z, while 10:00:00 comes before 10:00:00.500.
    const std::string sql =
        "SELECT type, occurred_at FROM events WHERE source = 'register' AND "
        "rtrim(occurred_at, 'Z') >= rtrim(?, 'Z') "
        "AND type IN ("
        + marks.join(QStringLiteral(", ")).toStdString()
        + ") ORDER BY rtrim(occurred_at, 'Z'), id"; // oldest first, whatever index the plan uses
    SQLite::Statement query(_connection, sql);
    query.bind(1, from.toIso().toStdString());
    for (qsizetype i = 0; i < types.size(); ++i) {
        // Parameter 1 is the start time, so the type at index 0 binds to parameter 2.
        query.bind(static_cast<int>(i) + 2, types.at(i).toStdString());
    }
    std::vector<ActivityEvent> events;
    while (query.executeStep()) {
        const std::optional<Timestamp> at =
            Timestamp::tryParseIso(QString::fromStdString(query.getColumn("occurred_at").getString()));
        // A row whose time does not parse is left out instead of failing the whole query.
        if (at) {
            events.push_back({*at, QString::fromStdString(query.getColumn("type").getString())});
        }
    }
    return events;
}
