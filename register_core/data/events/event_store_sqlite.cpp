#include "event_store_sqlite.h"

#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/database/statement_cache.h"
#include "data/database/summary_catch_up.h"
#include "data/events/sequence_margin.h"
#include "data/sql_values.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/events/event.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(eventStoreLog, "lumaro.events")

const char *const selectColumns =
    "SELECT id, type, organization_id, branch_id, register_id, user_id, source, "
    "sequence, occurred_at, payload, failed FROM events ";

const char *const pendingSql = "WHERE sent = 0 AND failed = 0 ORDER BY sequence ASC LIMIT ?";
const char *const unsentSql = "WHERE sent = 0 ORDER BY sequence ASC LIMIT ?";

// A row is read as strictly as a pulled event: a known type key, a time, a JSON object payload.
Event eventFromRow(SQLite::Statement &row)
{
    return Event(columnText(row, "id"), eventTypeFromKey(columnText(row, "type")),
                 columnText(row, "organization_id"), columnText(row, "branch_id"),
                 columnText(row, "register_id"), columnText(row, "user_id"), columnText(row, "source"),
                 row.getColumn("sequence").getInt64(), Timestamp::parseIso(columnText(row, "occurred_at")),
                 parseJson(row.getColumn("payload").getString()));
}

QString unreadableReason(const std::exception &error)
{
    const auto *userError = dynamic_cast<const UserError *>(&error);
    const QString detail = userError ? userError->userMessage() : QString::fromUtf8(error.what());
    return QStringLiteral("El evento guardado no se puede leer: ") + detail;
}

} // namespace

EventStoreSqlite::EventStoreSqlite(AppDatabase &database, const Clock &clock, QString contractVersion)
    : _database(database)
    , _clock(clock)
    , _contractVersion(std::move(contractVersion))
{
}

EventStoreSqlite::~EventStoreSqlite() = default;

SQLite::Database &EventStoreSqlite::connection()
{
    return _database.connection();
}

bool EventStoreSqlite::isAutocommit()
{
    return sqlite3_get_autocommit(connection().getHandle()) != 0;
}

qint64 EventStoreSqlite::nextSequence()
{
    SQLite::Statement &advance =
        _database.prepared("UPDATE sequence_counter SET value = value + 1 WHERE id = 1 RETURNING value");
    ResetOnExit reset(advance);
    if (!advance.executeStep()) {
        throw SQLite::Exception("sequence_counter has no row", SQLITE_CORRUPT);
    }
    const qint64 sequence = advance.getColumn(0).getInt64();
    // Run to the end, so that outside a transaction the new value is committed before it is used.
    while (advance.executeStep()) {
    }
    return sequence;
}

void EventStoreSqlite::insert(const Event &event)
{
    SQLite::Statement &insert = _database.prepared(
        "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, source, "
        "sequence, occurred_at, payload, sent, receipt_number) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)");
    ResetOnExit reset(insert);
    bindColumns(insert, event);
    bindReceiptNumber(insert, 11, event);
    insert.exec();
}

void EventStoreSqlite::bindReceiptNumber(SQLite::Statement &statement, int index, const Event &event)
{
    // A sale's number is indexed from this column: the payload's JSON is never parsed inside the
    // sale's commit to find it. Left empty, the number is read from the payload instead.
    if (event.type() == EventType::saleRecorded) {
        const Json &payload = event.payload();
        const auto number = payload.find("receiptNumber");
        if (number != payload.end() && number->is_string()) {
            statement.bind(index, number->get_ref<const std::string &>());
            return;
        }
    }
    statement.bind(index);
}

void EventStoreSqlite::bindColumns(SQLite::Statement &statement, const Event &event)
{
    statement.bind(1, utf8(event.id()));
    statement.bind(2, utf8(eventTypeKey(event.type())));
    statement.bind(3, utf8(event.organizationId()));
    statement.bind(4, utf8(event.branchId()));
    statement.bind(5, utf8(event.registerId()));
    statement.bind(6, utf8(event.userId()));
    statement.bind(7, utf8(event.source()));
    statement.bind(8, static_cast<int64_t>(event.sequence()));
    statement.bind(9, utf8(event.occurredAt().toIso()));
    statement.bind(10, event.payload().dump());
}

void EventStoreSqlite::noteInserted()
{
    // Outside any transaction the row is committed and the count follows it. Inside a caller's
    // transaction it is counted apart, since a rollback could still take it back.
    if (isAutocommit()) {
        if (_counts) {
            ++_counts->pending;
        }
    } else {
        ++_uncommittedInserts;
    }
}

void EventStoreSqlite::enqueue(const Event &event)
{
    insert(event);
    noteInserted();
}

Event EventStoreSqlite::append(const std::function<Event(qint64 sequence)> &build,
                               const EventProjection &project)
{
    // The number is drawn inside the savepoint: a recording that fails gives it back with
    // everything else, before anyone (the outbox, the server, a backup) could see it, so the log
    // keeps no hole that a rebuild from the server would take for a lost event.
    ScopedSavepoint savepoint(_database, "record_event");
    Event event = build(nextSequence());
    insert(event);
    if (project) {
        project(event);
    }
    savepoint.release();
    noteInserted();
    return event;
}

void EventStoreSqlite::inOneUnit(const std::function<void()> &work)
{
    ScopedSavepoint savepoint(_database, "record_unit");
    work();
    savepoint.release();
}

void EventStoreSqlite::raiseSequenceTo(qint64 sequence)
{
    SQLite::Statement raise(connection(), "UPDATE sequence_counter SET value = max(value, ?) WHERE id = 1");
    raise.bind(1, static_cast<int64_t>(sequence));
    raise.exec();
}

std::optional<Event> EventStoreSqlite::find(const QString &id)
{
    SQLite::Statement query(connection(), std::string(selectColumns) + "WHERE id = ?");
    query.bind(1, utf8(id));
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return eventFromRow(query);
}

std::vector<Event> EventStoreSqlite::readPage(const char *sql, int limit,
                                              std::vector<RefusedEvent> &unreadable)
{
    SQLite::Statement query(connection(), std::string(selectColumns) + sql);
    query.bind(1, limit);
    std::vector<Event> events;
    while (query.executeStep()) {
        try {
            events.push_back(eventFromRow(query));
        } catch (const SQLite::Exception &) {
            throw;
        } catch (const std::exception &error) {
            // A row already set aside keeps its first reason.
            if (query.getColumn("failed").getInt() == 0) {
                unreadable.push_back({columnText(query, "id"), unreadableReason(error)});
            }
        }
    }
    return events;
}

void EventStoreSqlite::markUnreadable(const std::vector<RefusedEvent> &unreadable)
{
    for (const RefusedEvent &row : unreadable) {
        qCWarning(eventStoreLog) << "evento ilegible apartado:" << row.id << row.reason;
    }
    markFailed(unreadable);
}

std::vector<Event> EventStoreSqlite::pending()
{
    // Numbers drawn past a restore's margin go up only once the server has said where this
    // register's log stands there (with the next pull).
    if (SequenceMargin::awaitsServer(connection())) {
        return {};
    }
    // Each unreadable row set aside leaves the outbox smaller, so this ends.
    for (;;) {
        std::vector<RefusedEvent> unreadable;
        std::vector<Event> events = readPage(pendingSql, pendingPageSize, unreadable);
        if (unreadable.empty()) {
            return events;
        }
        markUnreadable(unreadable);
    }
}

std::vector<Event> EventStoreSqlite::unsent()
{
    std::vector<RefusedEvent> unreadable;
    std::vector<Event> events = readPage(unsentSql, unsentPageSize, unreadable);
    if (!unreadable.empty()) {
        markUnreadable(unreadable);
    }
    return events;
}

EventStoreSqlite::OutboxCounts EventStoreSqlite::counts()
{
    const bool autocommit = isAutocommit();
    if (autocommit && (_countsProvisional || _uncommittedInserts > 0)) {
        // A transaction ended since: whether it committed or not, read the table again.
        _counts.reset();
        _countsProvisional = false;
        _uncommittedInserts = 0;
    }
    if (!_counts) {
        SQLite::Statement query(connection(),
                                "SELECT COALESCE(SUM(failed = 0), 0), COALESCE(SUM(failed = 1), 0) "
                                "FROM events WHERE sent = 0");
        query.executeStep();
        _counts = OutboxCounts{query.getColumn(0).getInt64() - (autocommit ? 0 : _uncommittedInserts),
                               query.getColumn(1).getInt64()};
        _countsProvisional = !autocommit;
    }
    return OutboxCounts{_counts->pending + (autocommit ? 0 : _uncommittedInserts), _counts->failed};
}

qint64 EventStoreSqlite::pendingCount()
{
    return counts().pending;
}

qint64 EventStoreSqlite::failedCount()
{
    return counts().failed;
}

void EventStoreSqlite::markSent(const QStringList &ids)
{
    if (ids.isEmpty()) {
        return;
    }
    const std::string sentAt = utf8(_clock.now().toIso());
    _counts.reset();
    ScopedSavepoint savepoint(connection(), "mark_sent");
    SQLite::Statement update(connection(), "UPDATE events SET sent = 1, sent_at = ? WHERE id = ?");
    for (const QString &id : ids) {
        update.bind(1, sentAt);
        update.bind(2, utf8(id));
        update.exec();
        update.reset();
    }
    savepoint.release();
}

void EventStoreSqlite::markFailed(const std::vector<RefusedEvent> &refused)
{
    if (refused.empty()) {
        return;
    }
    const std::string contract = utf8(_contractVersion);
    _counts.reset();
    ScopedSavepoint savepoint(connection(), "mark_failed");
    SQLite::Statement update(connection(),
                             "UPDATE events SET failed = 1, failed_contract = ?, failed_reason = ? "
                             "WHERE id = ?");
    for (const RefusedEvent &event : refused) {
        update.bind(1, contract);
        update.bind(2, utf8(event.reason));
        update.bind(3, utf8(event.id));
        update.exec();
        update.reset();
    }
    savepoint.release();
}

int EventStoreSqlite::reviveFailed()
{
    _counts.reset();
    SQLite::Statement update(connection(),
                             "UPDATE events SET failed = 0, failed_contract = NULL, failed_reason = NULL "
                             "WHERE sent = 0 AND failed = 1 "
                             "AND (failed_contract IS NULL OR failed_contract <> ?)");
    update.bind(1, utf8(_contractVersion));
    return update.exec();
}

void EventStoreSqlite::updatePayload(const QString &id, const Json &payload)
{
    _counts.reset();
    SQLite::Statement update(connection(),
                             "UPDATE events SET payload = ?, failed = 0, failed_contract = NULL, "
                             "failed_reason = NULL WHERE id = ? AND sent = 0");
    update.bind(1, payload.dump());
    update.bind(2, utf8(id));
    update.exec();
}

int EventStoreSqlite::purgeAcknowledged()
{
    const std::string cutOff = utf8(_clock.now().plusDays(-acknowledgedRetentionDays).toIso());
    SQLite::Statement purge(connection(),
                            "DELETE FROM events WHERE sent = 1 AND rtrim(sent_at, 'Z') < rtrim(?, 'Z')");
    purge.bind(1, cutOff);
    // The history keeps what it learns from longer than the outbox does: copied before, never lost.
    ScopedSavepoint savepoint(connection(), "purge_acknowledged");
    catchUpSummaries(connection());
    const int purged = purge.exec();
    lowerSummaryMarkAfterPurge(connection());
    savepoint.release();
    return purged;
}
