/*
 * Keeps cash shifts and their journal in SQLite, with the journal sum deciding what a shift's
 * drawer should hold. Opening a shift writes its row and first entry together; later amounts go
 * through post, which adds the entry and moves the cached total by the same amount. Balance reads
 * first make sure the journal has a starting entry, so even a read can write a row for a shift
 * that predates the journal. Reconciling gathers candidates from the event log and the cash
 * movements, then sends the ones not yet present through post. Closing compares the counted cash
 * with the journal sum less shortage entries.
 */
#include "data/shifts/shift_repository.h"

#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/shifts/sale_cash_effect.h"
#include "data/sql_values.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "domain/events/payload_values.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// The unique index on (kind, ref) is what lets INSERT OR IGNORE drop a repeated fact. One ref may
// still appear under two kinds, as a movement and its cancellation do. Rows with a NULL ref are
// outside the index, so they are not deduplicated.
const char *const journalDdl[] = {
    "CREATE TABLE IF NOT EXISTS cash_journal ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " shift_id TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " ref TEXT,"
    " amount INTEGER NOT NULL,"
    " at TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS cash_journal_shift ON cash_journal (shift_id)",
    "CREATE UNIQUE INDEX IF NOT EXISTS cash_journal_ref ON cash_journal (kind, ref) WHERE ref IS NOT NULL",
};

} // namespace

ShiftRepository::ShiftRepository(AppDatabase &database, const Clock &clock, UlidGenerator &ids)
    : _db(database.connection())
    , _clock(clock)
    , _ids(ids)
    , _statements(_db)
{
    // Each statement says IF NOT EXISTS, so constructing the repository again on the same database
    // leaves existing entries alone. The tables must exist before any method prepares a query on
    // them.
    for (const char *statement : journalDdl) {
        _db.exec(statement);
    }
}

Shift ShiftRepository::open(const QString &cashierId, const QString &cashierName, qint64 openingFloat)
{
    // The lowercased id becomes both the shift's key and the ref of its opening entry.
    return openAs(_ids.next().toLower(), cashierId, cashierName, openingFloat);
}

Shift ShiftRepository::openAs(const QString &shiftId, const QString &cashierId, const QString &cashierName,
                              qint64 openingFloat)
{
    Shift shift;
    shift.id = shiftId;
    shift.cashierId = cashierId;
    shift.cashierName = cashierName;
    // The clock is read once, so the shift row, the opening entry and the returned object carry
    // the same instant.
    shift.openedAt = _clock.now();
    shift.openingFloat = openingFloat;
    shift.cashTotal = openingFloat;
    const std::string openedAt = utf8(shift.openedAt.toIso());

    // The shift row and its opening entry share one savepoint, released only after both inserts. A
    // shift with a total but no entry would otherwise be taken for one that predates the journal.
    ScopedSavepoint savepoint(_db, "shift_open");
    SQLite::Statement insert(_db,
                             "INSERT INTO shifts (id, cashier_id, cashier_name, opened_at, opening_float, "
                             "cash_total) VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, utf8(shift.id));
    insert.bind(2, utf8(cashierId));
    insert.bind(3, utf8(cashierName));
    insert.bind(4, openedAt);
    insert.bind(5, static_cast<int64_t>(openingFloat));
    // The cached total starts at the float, matching the single opening entry: a float of 1000
    // gives a total of 1000 and a journal sum of 1000.
    insert.bind(6, static_cast<int64_t>(openingFloat));
    insert.exec();
    // Written directly, even for a float of 0, so the shift never needs a balance brought forward.
    SQLite::Statement opening(_db, "INSERT OR IGNORE INTO cash_journal (shift_id, kind, ref, amount, at) "
                                   "VALUES (?, ?, ?, ?, ?)");
    opening.bind(1, utf8(shift.id));
    opening.bind(2, JournalKind::opening);
    opening.bind(3, utf8(shift.id));
    opening.bind(4, static_cast<int64_t>(openingFloat));
    opening.bind(5, openedAt);
    opening.exec();
    savepoint.release();
    return shift;
}

// Reads the shift, works out the expected cash from the journal, stores the cut and returns the
// row as read back.
Shift ShiftRepository::close(const QString &shiftId, qint64 countedCash)
{
    const std::optional<Shift> shift = find(shiftId);
    if (!shift) {
        throw StateError(QStringLiteral("No existe el turno ") + shiftId);
    }
    if (!shift->isOpen()) {
        throw StateError(
            QStringLiteral("El turno %1 ya estaba cerrado; su corte se conserva sin cambios.").arg(shiftId));
    }
    // Taken before the update and used for both stored figures, so expected cash and difference
    // agree with each other.
    const qint64 expected = expectedForClose(shiftId);
    SQLite::Statement update(_db, "UPDATE shifts SET closed_at = ?, counted_cash = ?, expected_cash = ?, "
                                  "difference = ? WHERE id = ?");
    update.bind(1, utf8(_clock.now().toIso()));
    update.bind(2, static_cast<int64_t>(countedCash));
    update.bind(3, static_cast<int64_t>(expected));
    // Negative when cash is missing. With a float of 1000, sales of 500 and a shortage entry of
    // -200, the balance is 1300 but the expected cash is 1500, so a count of 1300 stores -200.
    update.bind(4, static_cast<int64_t>(countedCash - expected));
    update.bind(5, utf8(shiftId));
    update.exec();
    return *find(shiftId);
}

// Adds one signed amount to a shift's journal and keeps the cached total in step. Without a time,
// the entry is stamped with the current clock.
bool ShiftRepository::post(const QString &shiftId, qint64 amount, const QString &kind,
                           const std::optional<QString> &ref, std::optional<Timestamp> at)
{
    if (amount == 0) {
        return false;
    }
    ScopedSavepoint savepoint(_statements, "shift_post");
    // Must come before the insert. For a shift with a cached total of 5000 and no entries, a sale
    // of 300 written first would make the journal look started, and the 5000 would never be
    // brought forward; in this order the sum is 5300.
    ensureOpeningEntry(shiftId);
    bool added = false;
    {
        SQLite::Statement &insert = _statements.prepared(
            "INSERT OR IGNORE INTO cash_journal (shift_id, kind, ref, amount, at) VALUES (?, ?, ?, ?, ?)");
        // The statement is shared through the cache, so it is reset when this block ends, before
        // the total is updated and the savepoint released.
        ResetOnExit reset(insert);
        insert.bind(1, utf8(shiftId));
        insert.bind(2, utf8(kind));
        bindOptional(insert, 3, ref);
        insert.bind(4, static_cast<int64_t>(amount));
        insert.bind(5, utf8(at.value_or(_clock.now()).toIso()));
        // The insert reports the number of rows changed: 1 for a new entry, 0 when the unique
        // index made SQLite ignore it. The total moves only in the first case, so a repeated sale
        // is not added twice.
        added = insert.exec() > 0;
    }
    if (added) {
        // The cached sum moves with the entry it caches, in the same savepoint: summing the whole
        // journal again would make each sale of a long shift, and each one a rebuild replays,
        // slower than the one before.
        SQLite::Statement &cache =
            _statements.prepared("UPDATE shifts SET cash_total = cash_total + ? WHERE id = ?");
        ResetOnExit reset(cache);
        cache.bind(1, static_cast<int64_t>(amount));
        cache.bind(2, utf8(shiftId));
        cache.exec();
    }
    savepoint.release();
    return added;
}

bool ShiftRepository::registerCashSale(const QString &shiftId, qint64 amount, const QString &ref,
                                       std::optional<Timestamp> at)
{
    return post(shiftId, amount, QString::fromLatin1(JournalKind::sale), ref, at);
}

// Brings a journal up to date from the stored facts and can be run repeatedly, since entries
// already present are passed over. An unknown shift gives 0, the same result as a journal that
// lacks nothing.
int ShiftRepository::reconcile(const QString &shiftId, const QString &primaryCurrency)
{
    SQLite::Statement shift(_db, "SELECT opened_at, closed_at FROM shifts WHERE id = ?");
    shift.bind(1, utf8(shiftId));
    if (!shift.executeStep()) {
        return 0;
    }
    const QString openedAt = textOf(shift.getColumn(0));
    const std::optional<QString> closedAt =
        shift.getColumn(1).isNull() ? std::nullopt : std::optional(textOf(shift.getColumn(1)));
    // Both columns were copied out above, so the read can end here before the writes begin.
    shift.reset();

    ScopedSavepoint savepoint(_db, "shift_reconcile");
    // Runs before the query below, so a balance brought forward at this moment already limits
    // which facts are collected.
    ensureOpeningEntry(shiftId);
    // A balance brought forward already holds everything before it.
    SQLite::Statement forward(_db, "SELECT max(at) FROM cash_journal WHERE shift_id = ? AND kind = ?");
    forward.bind(1, utf8(shiftId));
    forward.bind(2, JournalKind::balanceForward);
    // An aggregate without GROUP BY yields exactly one row, with NULL when nothing matches, so the
    // step needs no check.
    forward.executeStep();
    // For a shift opened at 08:00 with its balance brought forward at 12:00, a sale from 10:00 is
    // already inside that balance. Starting at 12:00 keeps it from counting twice.
    const QString from = forward.getColumn(0).isNull() ? openedAt : textOf(forward.getColumn(0));
    forward.reset();

    // Candidates are gathered in full before any is posted, so the event and movement queries are
    // finished when the journal is written.
    std::vector<Candidate> candidates;
    collectEventCandidates(shiftId, from, closedAt, primaryCurrency, candidates);
    collectMovementCandidates(shiftId, from, primaryCurrency, candidates);
    int added = 0;
    for (const Candidate &candidate : candidates) {
        // The look-up spares post and its savepoint for facts already recorded. Post still checks
        // the index itself and turns away amounts of 0, so the count covers only rows really
        // added.
        if (!hasEntry(candidate.kind, candidate.ref)
            && post(shiftId, candidate.amount, candidate.kind, candidate.ref, candidate.at)) {
            ++added;
        }
    }
    // Posts keep the total by adding to it; a journal an older version or a damaged file left
    // apart from its total is summed once here, before the cut reads it.
    SQLite::Statement total(_db, "UPDATE shifts SET cash_total = (SELECT coalesce(sum(amount), 0) FROM"
                                 " cash_journal WHERE shift_id = ?) WHERE id = ?");
    total.bind(1, utf8(shiftId));
    total.bind(2, utf8(shiftId));
    total.exec();
    savepoint.release();
    return added;
}

qint64 ShiftRepository::balance(const QString &shiftId)
{
    return sumOf("SELECT coalesce(sum(amount), 0) FROM cash_journal WHERE shift_id = ?", shiftId);
}

// Leaves out both shortage kinds. The strings in the SQL must stay equal to JournalKind::shortage
// and JournalKind::shortageCancel, since the query does not take them from there.
qint64 ShiftRepository::expectedForClose(const QString &shiftId)
{
    return sumOf("SELECT coalesce(sum(amount), 0) FROM cash_journal WHERE shift_id = ? "
                 "AND kind NOT IN ('shortage', 'shortage_cancel')",
                 shiftId);
}

// Entries come in the order they were written, not by their time: one added by reconcile can
// follow entries with later times.
std::vector<JournalEntry> ShiftRepository::journal(const QString &shiftId)
{
    ensureOpeningEntry(shiftId);
    SQLite::Statement query(_db,
                            "SELECT amount, at, kind, ref FROM cash_journal WHERE shift_id = ? ORDER BY id");
    query.bind(1, utf8(shiftId));
    std::vector<JournalEntry> entries;
    while (query.executeStep()) {
        JournalEntry entry;
        entry.amount = query.getColumn(0).getInt64();
        entry.at = Timestamp::parseIso(textOf(query.getColumn(1)));
        entry.kind = textOf(query.getColumn(2));
        if (!query.getColumn(3).isNull()) {
            entry.ref = textOf(query.getColumn(3));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Looks across all shifts, as the unique index does: a fact posted to one shift is not posted to
// another. Entries without a ref never match.
bool ShiftRepository::hasEntry(const QString &kind, const QString &ref)
{
    SQLite::Statement query(_db, "SELECT 1 FROM cash_journal WHERE kind = ? AND ref = ?");
    query.bind(1, utf8(kind));
    query.bind(2, utf8(ref));
    return query.executeStep();
}

// Both ends are inclusive. If one shift closes at 14:00 and the next opens at 14:00, that instant
// matches both, and the descending order picks the later one. Times are compared without the
// trailing Z because '.' sorts before 'Z': 10:00:00.500Z would otherwise come before 10:00:00Z.
std::optional<QString> ShiftRepository::idAt(Timestamp at)
{
    const std::string instant = utf8(at.toIso());
    SQLite::Statement query(
        _db, "SELECT id FROM shifts WHERE rtrim(opened_at, 'Z') <= rtrim(?, 'Z') AND (closed_at IS NULL OR "
             "rtrim(closed_at, 'Z') >= rtrim(?, 'Z')) ORDER BY rtrim(opened_at, 'Z') DESC LIMIT 1");
    query.bind(1, instant);
    query.bind(2, instant);
    return query.executeStep() ? std::optional(textOf(query.getColumn(0))) : std::nullopt;
}

ShiftLookup ShiftRepository::lookup()
{
    // The returned function holds a pointer to this repository, which must outlive it.
    return [this](Timestamp at) { return idAt(at); };
}

// Should several shifts be open, the one opened last is returned.
std::optional<Shift> ShiftRepository::currentOpen()
{
    SQLite::Statement &query = _statements.prepared(
        "SELECT * FROM shifts WHERE closed_at IS NULL ORDER BY rtrim(opened_at, 'Z') DESC LIMIT 1");
    ResetOnExit reset(query);
    return query.executeStep() ? std::optional(shiftFrom(query)) : std::nullopt;
}

qint64 ShiftRepository::saleCashEffect(const Json &salePayload, const QString &primaryCurrency)
{
    // The leading :: reaches the free function; without it the name would resolve to this member
    // and call itself.
    return ::saleCashEffect(salePayload, primaryCurrency);
}

std::optional<Shift> ShiftRepository::find(const QString &shiftId)
{
    SQLite::Statement &query = _statements.prepared("SELECT * FROM shifts WHERE id = ?");
    ResetOnExit reset(query);
    query.bind(1, utf8(shiftId));
    return query.executeStep() ? std::optional(shiftFrom(query)) : std::nullopt;
}

// Voids, refunds and credit payments are taken by time window alone: they move the drawer of the
// shift during which they happen, whichever shift made the sale.
void ShiftRepository::collectEventCandidates(const QString &shiftId, const QString &from,
                                             const std::optional<QString> &to, const QString &primaryCurrency,
                                             std::vector<Candidate> &candidates)
{
    // The window excludes its start and includes its end, so an event at the exact moment one
    // shift closes and the next opens falls into the first only. An open shift has no upper bound,
    // which is why the second parameter is bound only when there is an end.
    SQLite::Statement events(_db, to ? "SELECT id, type, payload, occurred_at FROM events "
                                       "WHERE type IN ('sale.recorded', 'sale.voided', 'sale.refunded', "
                                       "'credit.payment') AND rtrim(occurred_at, 'Z') > rtrim(?, 'Z') AND "
                                       "rtrim(occurred_at, 'Z') <= rtrim(?, 'Z') "
                                       "ORDER BY rtrim(occurred_at, 'Z')"
                                     : "SELECT id, type, payload, occurred_at FROM events "
                                       "WHERE type IN ('sale.recorded', 'sale.voided', 'sale.refunded', "
                                       "'credit.payment') AND rtrim(occurred_at, 'Z') > rtrim(?, 'Z') ORDER "
                                       "BY rtrim(occurred_at, 'Z')");
    events.bind(1, utf8(from));
    if (to) {
        events.bind(2, utf8(*to));
    }
    while (events.executeStep()) {
        const QString ref = textOf(events.getColumn(0));
        const QString type = textOf(events.getColumn(1));
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(events.getColumn(3)));
        Json payload;
        try {
            payload = parseJson(events.getColumn(2).getString());
        } catch (const TypeError &) {
            // An unreadable payload says nothing about cash; the rest of the log still counts.
            continue;
        }
        if (!at || !payload.is_object()) {
            continue;
        }
        if (type == QLatin1String("sale.recorded")) {
            const SaleRecorded sale = SaleRecorded::fromJson(std::move(payload));
            // A sale must name this shift as well as fall inside the window, unlike the other
            // event types.
            if (sale.shiftId() == shiftId) {
                candidates.push_back({JournalKind::sale, ref, ::saleCashEffect(sale, primaryCurrency), *at});
            }
        } else if (type == QLatin1String("sale.voided")) {
            // The void event names the sale but the amount comes from the sale's own payload,
            // negated: a sale that brought in 500 gives -500. The entry's ref is the void event's
            // id. If the sale can't be read, no entry is made.
            const std::optional<QString> saleId = payloadString(payload, "saleEventId");
            const std::optional<Json> sale = saleId ? eventPayload(*saleId) : std::nullopt;
            if (sale) {
                candidates.push_back(
                    {JournalKind::saleVoid, ref, -::saleCashEffect(*sale, primaryCurrency), *at});
            }
        } else if (type == QLatin1String("sale.refunded")) {
            if (payload.contains("cashAmount")) {
                candidates.push_back({JournalKind::refund, ref, -payloadInt(payload, "cashAmount"), *at});
            }
        } else if (payloadString(payload, "method") == QStringLiteral("cash")) {
            candidates.push_back({JournalKind::creditPayment, ref, payloadInt(payload, "amount"), *at});
        }
    }
}

// Turns stored movements into candidates, picking them by the shift id on the row and by a start
// time, with no end time.
void ShiftRepository::collectMovementCandidates(const QString &shiftId, const QString &from,
                                                const QString &primaryCurrency,
                                                std::vector<Candidate> &candidates)
{
    SQLite::Statement movements(
        _db, "SELECT id, type, amount, currency, reason, cancelled_at, occurred_at "
             "FROM cash_movements WHERE shift_id = ? AND rtrim(occurred_at, 'Z') > rtrim(?, 'Z')");
    movements.bind(1, utf8(shiftId));
    movements.bind(2, utf8(from));
    while (movements.executeStep()) {
        if (textOf(movements.getColumn(3)) != primaryCurrency) {
            continue;
        }
        const QString ref = textOf(movements.getColumn(0));
        const qint64 amount = movements.getColumn(2).getInt64();
        // Deposits add to the drawer and any other type takes from it.
        const qint64 signedAmount =
            textOf(movements.getColumn(1)) == QLatin1String("deposit") ? amount : -amount;
        const bool shortage = textOf(movements.getColumn(4)) == QLatin1String("shortage");
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(movements.getColumn(6)));
        if (at) {
            candidates.push_back(
                {shortage ? JournalKind::shortage : JournalKind::movement, ref, signedAmount, *at});
        }
        // A cancellation is an entry of its own with the opposite sign, at its own time, and the
        // original stays. A withdrawal of 200 gives -200 and then 200, which sum to 0. The
        // separate kind lets both share the movement's id as ref.
        if (!movements.getColumn(5).isNull()) {
            const std::optional<Timestamp> cancelledAt =
                Timestamp::tryParseIso(textOf(movements.getColumn(5)));
            if (cancelledAt) {
                candidates.push_back({shortage ? JournalKind::shortageCancel : JournalKind::movementCancel,
                                      ref, -signedAmount, *cancelledAt});
            }
        }
    }
}

// Gives nothing both for an unknown event and for a payload that can't be parsed; the caller
// treats the two alike.
std::optional<Json> ShiftRepository::eventPayload(const QString &eventId)
{
    SQLite::Statement query(_db, "SELECT payload FROM events WHERE id = ?");
    query.bind(1, utf8(eventId));
    if (!query.executeStep()) {
        return std::nullopt;
    }
    try {
        return parseJson(query.getColumn(0).getString());
    } catch (const TypeError &) {
        return std::nullopt;
    }
}

// A shift that existed before its journal starts the journal from its cached total.
void ShiftRepository::ensureOpeningEntry(const QString &shiftId)
{
    {
        // One entry of any kind counts as a started journal. The inner block resets the cached
        // statement before the insert below.
        SQLite::Statement &any =
            _statements.prepared("SELECT 1 FROM cash_journal WHERE shift_id = ? LIMIT 1");
        ResetOnExit reset(any);
        any.bind(1, utf8(shiftId));
        if (any.executeStep()) {
            return;
        }
    }
    SQLite::Statement total(_db, "SELECT cash_total FROM shifts WHERE id = ?");
    total.bind(1, utf8(shiftId));
    // An unknown shift gets no entry.
    if (!total.executeStep()) {
        return;
    }
    SQLite::Statement insert(_db, "INSERT OR IGNORE INTO cash_journal (shift_id, kind, ref, amount, at) "
                                  "VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, utf8(shiftId));
    insert.bind(2, JournalKind::balanceForward);
    // With the shift's id as ref, the unique index allows one balance brought forward per shift.
    insert.bind(3, utf8(shiftId));
    insert.bind(4, total.getColumn(0).getInt64());
    insert.bind(5, utf8(_clock.now().toIso()));
    insert.exec();
}

// Runs a query that takes the shift id as its one parameter and yields one integer. The starting
// entry is ensured first, or a shift that predates the journal would sum to 0.
qint64 ShiftRepository::sumOf(const char *sql, const QString &shiftId)
{
    ensureOpeningEntry(shiftId);
    SQLite::Statement &query = _statements.prepared(sql);
    ResetOnExit reset(query);
    query.bind(1, utf8(shiftId));
    query.executeStep();
    return query.getColumn(0).getInt64();
}

// Columns are read by name because the callers select *. Closing time, counted cash and expected
// cash stay empty while their columns are NULL.
Shift ShiftRepository::shiftFrom(SQLite::Statement &row)
{
    Shift shift;
    shift.id = textOf(row.getColumn("id"));
    shift.cashierId = textOf(row.getColumn("cashier_id"));
    shift.cashierName = textOf(row.getColumn("cashier_name"));
    shift.openedAt = Timestamp::parseIso(textOf(row.getColumn("opened_at")));
    shift.openingFloat = row.getColumn("opening_float").getInt64();
    if (!row.getColumn("closed_at").isNull()) {
        shift.closedAt = Timestamp::parseIso(textOf(row.getColumn("closed_at")));
    }
    shift.countedCash = optionalInt(row.getColumn("counted_cash"));
    shift.expectedCash = optionalInt(row.getColumn("expected_cash"));
    shift.recovered = row.getColumn("recovered").getInt64() == 1;
    // Summed from the journal, not read from the cached column. This runs while the caller's
    // cached row statement is still stepped, so the queries behind balance must differ in text
    // from the caller's.
    shift.cashTotal = balance(shift.id);
    return shift;
}
