/*
 * Keeps pulled events that failed to apply in an SQLite table, one row per event, and works out
 * when each may be tried again. A failure is recorded or counted again under the event's key,
 * due() picks from all() the rows whose waiting time has passed, and a row is removed once its
 * event applies. migrate() has to run first, because the other statements expect the table. No
 * method opens a transaction, so writes stand or fall with the one the caller has open.
 */
#include "pull_failure_store.h"

#include "domain/base/clock.h"
#include "domain/events/event.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// record() and remove() must reach the same key for the same event, or an applied event would stay
// in the table.
std::string keyOf(const Json &event)
{
    if (event.is_object() && event.contains("id") && event["id"].is_string()) {
        return event["id"].get<std::string>();
    }
    // Without an id the text itself tells the event apart.
    return dumpJson(event);
}

// A missing or non-text member gives "?", so even a malformed event can be described without
// throwing.
QString member(const Json &event, const char *key)
{
    if (event.is_object() && event.contains(key) && event[key].is_string()) {
        return QString::fromStdString(event[key].get<std::string>());
    }
    return QStringLiteral("?");
}

} // namespace

QString PullFailure::text() const
{
    return QStringLiteral("evento ") + member(event, "id") + QStringLiteral(" (") + member(event, "type")
           + QStringLiteral("): ") + error;
}

PullFailureStore::PullFailureStore(SQLite::Database &connection, const Clock &clock)
    : _connection(connection)
    , _clock(clock)
{
}

void PullFailureStore::migrate()
{
    _connection.exec("CREATE TABLE IF NOT EXISTS pull_failures ("
                     "event_id TEXT PRIMARY KEY, "
                     "event TEXT NOT NULL, "
                     "error TEXT NOT NULL, "
                     "attempts INTEGER NOT NULL DEFAULT 1, "
                     "first_failed_at TEXT NOT NULL, "
                     "last_failed_at TEXT NOT NULL)");
}

void PullFailureStore::record(const Json &event, const QString &error)
{
    const std::string now = _clock.now().toIso().toStdString();
    // On a repeated failure the stored event and first_failed_at stay as they were, so the event
    // keeps its place in the order of all(); only the error, the count and the last time change.
    SQLite::Statement upsert(
        _connection,
        "INSERT INTO pull_failures (event_id, event, error, attempts, first_failed_at, "
        "last_failed_at) VALUES (?, ?, ?, 1, ?, ?) ON CONFLICT (event_id) DO UPDATE SET "
        "error = excluded.error, attempts = attempts + 1, last_failed_at = excluded.last_failed_at");
    upsert.bind(1, keyOf(event));
    upsert.bind(2, dumpJson(event));
    upsert.bind(3, error.toStdString());
    upsert.bind(4, now);
    upsert.bind(5, now);
    upsert.exec();
}

void PullFailureStore::remove(const Json &event)
{
    SQLite::Statement erase(_connection, "DELETE FROM pull_failures WHERE event_id = ?");
    erase.bind(1, keyOf(event));
    erase.exec();
}

std::vector<PullFailure> PullFailureStore::all() const
{
    // rowid settles the order of events that first failed at the same instant: the one inserted
    // earlier comes first.
    SQLite::Statement query(_connection, "SELECT event, error, attempts, last_failed_at FROM pull_failures "
                                         "ORDER BY first_failed_at, rowid");
    std::vector<PullFailure> failures;
    while (query.executeStep()) {
        // A time that cannot be parsed becomes a default Timestamp instead of failing the whole
        // list.
        const QString lastFailed = QString::fromStdString(query.getColumn(3).getString());
        failures.push_back(PullFailure{
            parseJson(query.getColumn(0).getString()), QString::fromStdString(query.getColumn(1).getString()),
            query.getColumn(2).getInt(), Timestamp::tryParseIso(lastFailed).value_or(Timestamp())});
    }
    return failures;
}

std::vector<PullFailure> PullFailureStore::due() const
{
    const Timestamp now = _clock.now();
    std::vector<PullFailure> due;
    for (PullFailure &failure : all()) {
        const qint64 delayMicros =
            std::chrono::duration_cast<std::chrono::microseconds>(retryDelay(failure.attempts)).count();
        // The limit is inclusive: after a third failure at 10:00 the delay is 4 minutes, so the
        // event is due from 10:04 on.
        if (hasKnownType(failure.event) && failure.lastFailedAt.plusMicros(delayMicros) <= now) {
            due.push_back(std::move(failure));
        }
    }
    return due;
}

std::chrono::minutes PullFailureStore::retryDelay(int attempts)
{
    std::chrono::minutes delay = firstRetryDelay;
    // Attempts 1, 2 and 3 give 1, 2 and 4 minutes; the seventh reaches 64, which is cut to 60
    // below. Stopping at the limit also keeps a large count from overflowing the delay.
    for (int doubled = 1; doubled < attempts && delay < longestRetryDelay; ++doubled) {
        delay *= 2;
    }
    return std::min(delay, longestRetryDelay);
}

bool PullFailureStore::hasKnownType(const Json &event)
{
    if (!event.is_object() || !event.contains("type") || !event["type"].is_string()) {
        return true;
    }
    const QString key = QString::fromStdString(event["type"].get<std::string>());
    for (const EventType type : allEventTypes()) {
        if (eventTypeKey(type) == key) {
            return true;
        }
    }
    return false;
}

qint64 PullFailureStore::count() const
{
    SQLite::Statement query(_connection, "SELECT COUNT(*) FROM pull_failures");
    // COUNT(*) yields one row even for an empty table, so the result of the step needs no check.
    query.executeStep();
    return query.getColumn(0).getInt64();
}
