/*
 * Keeps the decisions taken on suggestions in one SQLite table, filled from events and queried by
 * key or by time. The constructor prepares the table before any other method can use it. A key
 * built by `keyFor` includes the week, so a decision under it covers one kind and product for that
 * week only, and the next week's key is undecided again.
 */
#include "data/intelligence/si_decision_repository.h"

#include "data/database/app_database.h"
#include "data/sql_values.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "domain/events/event.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

const char *const createDecisions = R"sql(
CREATE TABLE IF NOT EXISTS si_decisions (
    key TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    product_id TEXT NOT NULL,
    decision TEXT NOT NULL,
    reference TEXT,
    auto INTEGER NOT NULL DEFAULT 0,
    title TEXT,
    decided_at TEXT NOT NULL
))sql";

} // namespace

SiDecisionRepository::SiDecisionRepository(AppDatabase &database)
    : _connection(database.connection())
{
    // The table must exist before the column is added. The CREATE statement leaves out `insight`,
    // so a new table gets it from the second step just as an older one does.
    _connection.exec(createDecisions);
    AppDatabase::migrateAddColumnIfMissing(_connection, "si_decisions", "insight", "TEXT");
}

QString SiDecisionRepository::keyFor(const QString &kind, const QString &productId, const QDateTime &now)
{
    // The local calendar date alone decides the week; the ISO week-numbering year can differ
    // from the calendar year around New Year.
    int weekYear = 0;
    // The year has to come from this call too: 1 January 2027 falls in week 53 of 2026 and gives
    // "2026-W53". Weeks below 10 are padded, as in "W05".
    const int week = now.date().weekNumber(&weekYear);
    return QStringLiteral("%1:%2:%3-W%4")
        .arg(kind, productId)
        .arg(weekYear)
        .arg(week, 2, 10, QLatin1Char('0'));
}

QSet<QString> SiDecisionRepository::decidedKeys() const
{
    QSet<QString> keys;
    SQLite::Statement query(_connection, "SELECT key FROM si_decisions");
    while (query.executeStep()) {
        keys.insert(textOf(query.getColumn(0)));
    }
    return keys;
}

std::optional<QString> SiDecisionRepository::decisionOf(const QString &key) const
{
    SQLite::Statement query(_connection, "SELECT decision FROM si_decisions WHERE key = ?");
    query.bind(1, utf8(key));
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return textOf(query.getColumn(0));
}

SiDecisionCounts SiDecisionRepository::counts(Timestamp since) const
{
    SQLite::Statement query(
        _connection,
        "SELECT decision, COUNT(*) AS n FROM si_decisions WHERE decided_at >= ? GROUP BY decision");
    // The bound is compared as text with `decided_at`, which `applyEvent` writes with the same
    // `toIso` form.
    query.bind(1, utf8(since.toIso()));
    SiDecisionCounts counts;
    while (query.executeStep()) {
        const std::string decision = query.getColumn(0).getString();
        if (decision == "approved") {
            counts.approved = query.getColumn(1).getInt64();
        } else if (decision == "dismissed") {
            counts.dismissed = query.getColumn(1).getInt64();
        }
    }
    // A decision stored with any other text enters none of the three counts, and one with no rows
    // stays at 0.
    counts.decided = counts.approved + counts.dismissed;
    return counts;
}

// Once the row is gone the key is undecided, and a later event for it can be stored again. An
// unknown key deletes nothing.
void SiDecisionRepository::forget(const QString &key)
{
    SQLite::Statement remove(_connection, "DELETE FROM si_decisions WHERE key = ?");
    remove.bind(1, utf8(key));
    remove.exec();
}

void SiDecisionRepository::applyEvent(const Event &event)
{
    if (event.type() != EventType::siDecision) {
        return;
    }
    const Json &payload = event.payload();
    // Applying the same event twice leaves the first row untouched. The conflict clause covers
    // only a repeated key, so other constraint failures still raise an exception.
    SQLite::Statement insert(
        _connection, "INSERT INTO si_decisions (key, kind, product_id, decision, reference, auto, title, "
                     "decided_at, insight) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (key) DO NOTHING");
    bindOptional(insert, 1, jsonOptionalString(payload, "key"));
    insert.bind(2, utf8(jsonOptionalString(payload, "kind").value_or(QStringLiteral("other"))));
    bindOptional(insert, 3, jsonOptionalString(payload, "productId"));
    bindOptional(insert, 4, jsonOptionalString(payload, "decision"));
    bindOptional(insert, 5, jsonOptionalString(payload, "reference"));
    const auto automatic = payload.find("auto");
    // Only a JSON boolean true stores 1; a missing value, a number or the text "true" stores 0.
    insert.bind(6, automatic != payload.end() && automatic->is_boolean() && automatic->get<bool>() ? 1 : 0);
    bindOptional(insert, 7, jsonOptionalString(payload, "title"));
    // The time of the event is stored, not that of its arrival, so `counts` places a decision
    // pulled late at the moment it was taken.
    insert.bind(8, utf8(event.occurredAt().toIso()));
    bindOptional(insert, 9, jsonOptionalString(payload, "insight"));
    insert.exec();
}

bool SiDecisionRepository::isReadable(const Event &event)
{
    const Json &payload = event.payload();
    const auto isText = [&payload](const char *key) {
        const auto found = payload.find(key);
        return found != payload.end() && found->is_string();
    };
    // The object test comes first, so the lookups run only on an object. A missing "kind" is
    // accepted because `applyEvent` replaces it with "other".
    return payload.is_object() && isText("key") && isText("productId") && isText("decision");
}
