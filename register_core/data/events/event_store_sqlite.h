#pragma once

#include "data/events/events_types.h"
#include "domain/base/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppDatabase;
class Clock;
class Event;

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// The register's own events in the `events` table: its sequence numbers, the outbox of what the
// server has not acknowledged yet, and the housekeeping of acknowledged and refused events.
// Every write to `events` goes through this store, which keeps the outbox counts in step. It
// lives no longer than the database it was built on.
class EventStoreSqlite final
{
public:
    static constexpr int pendingPageSize = 200;
    static constexpr int unsentPageSize = 500;
    static constexpr int acknowledgedRetentionDays = 90;

    // The event contract this build writes; refusals are stamped with it, so that a build with
    // another contract gives them a new try.
    static constexpr const char *currentContractVersion = "0.5.1";

    EventStoreSqlite(AppDatabase &database, const Clock &clock,
                     QString contractVersion = QString::fromLatin1(currentContractVersion));
    ~EventStoreSqlite();

    // Binds an event's ten columns, in the table's order (id … payload), to parameters 1 to 10.
    static void bindColumns(SQLite::Statement &statement, const Event &event);
    // Binds a sale's receipt number, read from its typed payload, to parameter `index`; any other
    // event, or a sale without a number, leaves it NULL.
    static void bindReceiptNumber(SQLite::Statement &statement, int index, const Event &event);

    EventStoreSqlite(const EventStoreSqlite &) = delete;
    EventStoreSqlite &operator=(const EventStoreSqlite &) = delete;

    const QString &contractVersion() const { return _contractVersion; }

    qint64 nextSequence();
    // Moves the counter to at least `sequence` (the server's view of this register), never back.
    void raiseSequenceTo(qint64 sequence);
    // Stores the event unsent. A duplicate id fails with SQLite's constraint error.
    void enqueue(const Event &event);
    // Numbers, builds and stores a new event and runs `project` on it, all in one savepoint: when
    // anything fails nothing of it stays, not even its number, and the error reaches the caller.
    Event append(const std::function<Event(qint64 sequence)> &build, const EventProjection &project);
    // Runs `work`, whose appended events and other writes then commit together or not at all. When
    // anything fails nothing of it stays, not even the numbers it drew, and the error reaches the
    // caller.
    void inOneUnit(const std::function<void()> &work);

    // The oldest pending events, at most a push batch. A stored row that cannot be read as an
    // event is marked failed with the reason instead of blocking the rows behind it.
    // The stored event of that id, sent or not; none when it is not (or no longer) here.
    std::optional<Event> find(const QString &id);
    std::vector<Event> pending();
    // Pending and failed events together, oldest first, at most `unsentPageSize`.
    std::vector<Event> unsent();
    qint64 pendingCount();
    qint64 failedCount();

    void markSent(const QStringList &ids);
    void markFailed(const std::vector<RefusedEvent> &refused);
    // Makes refusals stamped with another (or no) contract version pending again.
    int reviveFailed();
    // Rewrites the payload of an unsent event, which becomes pending; an acknowledged one is kept.
    void updatePayload(const QString &id, const Json &payload);
    // Deletes events acknowledged more than 90 days ago; returns how many.
    int purgeAcknowledged();

private:
    struct OutboxCounts
    {
        qint64 pending = 0;
        qint64 failed = 0;
    };

    SQLite::Database &connection();
    bool isAutocommit();
    void insert(const Event &event);
    void noteInserted();
    OutboxCounts counts();
    std::vector<Event> readPage(const char *sql, int limit, std::vector<RefusedEvent> &unreadable);
    void markUnreadable(const std::vector<RefusedEvent> &unreadable);

    AppDatabase &_database;
    const Clock &_clock;
    QString _contractVersion;
    // The outbox counts without re-counting the table at every recording. Counts read inside a
    // caller's transaction are provisional and read again once it has ended.
    std::optional<OutboxCounts> _counts;
    bool _countsProvisional = false;
    qint64 _uncommittedInserts = 0;
};
