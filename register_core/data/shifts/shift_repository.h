#pragma once

#include "data/database/statement_cache.h"
#include "data/events/legacy_shift_close_repair.h"
#include "data/shifts/shift_types.h"
#include "domain/base/json.h"
#include "domain/cash/shift.h"

#include <QString>

#include <optional>
#include <vector>

class AppDatabase;
class Clock;
class UlidGenerator;

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// The register's cash shifts and, per shift, the journal of every primary-currency amount that
// entered or left the drawer. The journal is the one source of what the drawer should hold; the
// shift's `cash_total` only caches its sum. Entries are keyed by what caused them (kind and
// reference), so a fact posted twice counts once and the journal can be re-posted from the
// event log at any time.
class ShiftRepository final
{
public:
    ShiftRepository(AppDatabase &database, const Clock &clock, UlidGenerator &ids);

    Shift open(const QString &cashierId, const QString &cashierName, qint64 openingFloat);
    // The same opening under a known id: a replay of the log opens the shift its event names.
    Shift openAs(const QString &shiftId, const QString &cashierId, const QString &cashierName,
                 qint64 openingFloat);
    // Refuses an unknown shift and one already closed: a recorded cut is never overwritten.
    Shift close(const QString &shiftId, qint64 countedCash);

    // True when a row was added; an amount of 0 or a (kind, ref) already posted adds nothing.
    bool post(const QString &shiftId, qint64 amount, const QString &kind, const std::optional<QString> &ref,
              std::optional<Timestamp> at = std::nullopt);
    // At the sale's own time when given, so the entry is the one a replay of the sale writes.
    bool registerCashSale(const QString &shiftId, qint64 amount, const QString &ref,
                          std::optional<Timestamp> at = std::nullopt);
    // Posts what the event log and the drawer movements say the journal lacks; returns how many
    // entries were added.
    int reconcile(const QString &shiftId, const QString &primaryCurrency);

    qint64 balance(const QString &shiftId);
    // The balance without shortages found at the cut and their cancellations: what the drawer
    // should have held, so the cut's difference shows the shortage.
    qint64 expectedForClose(const QString &shiftId);
    std::vector<JournalEntry> journal(const QString &shiftId);
    bool hasEntry(const QString &kind, const QString &ref);

    // The id of the shift open at that instant: opened at or before it and not closed before it.
    std::optional<QString> idAt(Timestamp at);
    // `idAt` as the look-up the start-up repair of old shift closes asks for.
    ShiftLookup lookup();
    std::optional<Shift> currentOpen();

    static qint64 saleCashEffect(const Json &salePayload, const QString &primaryCurrency);

private:
    struct Candidate
    {
        QString kind;
        QString ref;
        qint64 amount = 0;
        Timestamp at;
    };

    std::optional<Shift> find(const QString &shiftId);
    void ensureOpeningEntry(const QString &shiftId);
    qint64 sumOf(const char *sql, const QString &shiftId);
    Shift shiftFrom(SQLite::Statement &row);
    void collectEventCandidates(const QString &shiftId, const QString &from, const std::optional<QString> &to,
                                const QString &primaryCurrency, std::vector<Candidate> &candidates);
    void collectMovementCandidates(const QString &shiftId, const QString &from,
                                   const QString &primaryCurrency, std::vector<Candidate> &candidates);
    std::optional<Json> eventPayload(const QString &eventId);

    SQLite::Database &_db;
    const Clock &_clock;
    UlidGenerator &_ids;
    // Every cash sale posts to the journal: its statements are prepared once.
    StatementCache _statements;
};
