#pragma once

#include "data/backup/backup_files.h"
#include "data/backup/restore_rows.h"
#include "data/backup/restore_types.h"
#include "domain/base/timestamp.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace SQLite {
class Transaction;
} // namespace SQLite

class AppDatabase;
class Clock;
class Event;
class PinHasher;
class UlidGenerator;
struct LiveState;
struct ReplayStores;

// What the read models need to be built over a database being prepared.
struct ReplayTools
{
    const Clock &clock;
    UlidGenerator &ids;
    const PinHasher &hasher;
};

// The live events a replay could not read or apply, each named with the reason, so that nothing
// is left out without a trace.
struct ReplayOutcome
{
    int applied = 0;
    QStringList skipped;
};

// Applies events one at a time to the read models they feed, all in one transaction and each in a
// savepoint of its own: one that fails is undone and named, and the others still go in. The read
// models are built, and the transaction begun, at the first event.
class EventReplay final
{
public:
    EventReplay(AppDatabase &database, const ReplayTools &tools);
    ~EventReplay();
    EventReplay(const EventReplay &) = delete;
    EventReplay &operator=(const EventReplay &) = delete;

    void apply(const Event &event);
    // Commits what went in; the outcome, and the log, name what did not. Without it nothing stays.
    ReplayOutcome finish();

private:
    AppDatabase &_database;
    ReplayTools _tools;
    std::unique_ptr<ReplayStores> _stores;
    std::unique_ptr<SQLite::Transaction> _unit;
    ReplayOutcome _outcome;
};

struct Reconciled
{
    // The register's own prefix first.
    ReceiptCounters receiptCounters;
    ReplayOutcome replay;
};

// Brings into a database being prepared from a backup what happened after the backup was made, so
// that no sale, payment, stock or cash movement is lost and no receipt or event number is handed
// out twice. The target is a copy nobody else uses; the live database is never written.
namespace RestoreReconcile {

// Four phases: the live events the target lacks (with sent and failed marks, counters and
// credentials) in one transaction, their replay into the read models, the live ledgers, and the
// shifts that events closed. Any failure reaches the caller, who drops the target. Run again over
// the same target, it brings only what the live database gained since: nothing goes in twice.
Reconciled reconcile(AppDatabase &target, const LiveState &live, Timestamp backupCreatedAt, Timestamp now,
                     const ReplayTools &tools, const RestoreProgressCallback &onProgress = {});

// How far counters are pushed when the replaced database cannot be read: the backup's own activity
// in the 30 days before it, per day, for the days since it plus one, three times over; never below
// `floor`.
qint64 margin(SQLite::Database &target, Timestamp backupCreatedAt, Timestamp now,
              const std::optional<QString> &eventType, qint64 floor);

// The margin receipt numbers move ahead by when the sales of the replaced database are not all
// known: `margin` over the sales, never below 500.
qint64 receiptMargin(SQLite::Database &target, Timestamp knownUntil, Timestamp now);

// The live stock, cash and shift rows into the target; a ledger table the backup predates is made
// from the live schema first.
void carryLedgers(SQLite::Database &target, const LiveState &live);

// The highest receipt number per prefix among this register's recorded sales, split at the last
// hyphen; numbers that do not read are ignored.
std::map<QString, qint64> foliosInLog(SQLite::Database &connection);

// Rows of table `events` as events; a row that does not read is named in `skipped`.
std::vector<Event> eventsFromRows(const std::vector<SqlRow> &rows, QStringList &skipped);

// Applies each event to the read models it feeds, each in a savepoint of its own: one that fails is
// undone, named in the outcome, and the others still go in.
ReplayOutcome replayEvents(AppDatabase &database, const std::vector<Event> &events, const ReplayTools &tools);

} // namespace RestoreReconcile
