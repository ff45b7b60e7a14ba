/*
 * Keeps approvals in the SQLite table `si_ledger`, which first comes into being with an insert.
 * The two methods that work on one key therefore ask `exists` before touching it, while the two
 * sums let the query throw and turn that into zeros. Approval times are stored as ISO text, so
 * summing a period is a text comparison against `since`.
 */
#include "data/intelligence/si_ledger.h"

#include "data/sql_values.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

const char *const createLedger = R"sql(
CREATE TABLE IF NOT EXISTS si_ledger (
    key TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    family TEXT NOT NULL,
    impact INTEGER NOT NULL,
    auto INTEGER NOT NULL,
    approved_at TEXT NOT NULL,
    cost INTEGER NOT NULL DEFAULT 0,
    restore TEXT
))sql";

} // namespace

SiLedger::SiLedger(SQLite::Database &connection)
    : _connection(connection)
{
}

bool SiLedger::exists() const
{
    return _connection.tableExists("si_ledger");
}

void SiLedger::insert(const SiLedgerEntry &entry)
{
    _connection.exec(createLedger);
    // OR IGNORE keeps the first approval of a key: inserting the same key again with another
    // impact or cost changes nothing, so a repeated approval is not summed twice.
    SQLite::Statement insert(_connection, "INSERT OR IGNORE INTO si_ledger (key, kind, family, impact, auto, "
                                          "approved_at, cost, restore) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, utf8(entry.key));
    insert.bind(2, utf8(entry.kind));
    insert.bind(3, utf8(entry.family));
    insert.bind(4, static_cast<int64_t>(entry.impact));
    insert.bind(5, entry.automatic ? 1 : 0);
    insert.bind(6, utf8(entry.approvedAt.toIso()));
    insert.bind(7, static_cast<int64_t>(entry.cost));
    if (entry.restore) {
        insert.bind(8, entry.restore->dump());
    } else {
        // Binding without a value stores NULL, which `restoreOf` reads back as nothing to undo.
        insert.bind(8);
    }
    insert.exec();
}

void SiLedger::remove(const QString &key)
{
    if (!exists()) {
        return;
    }
    SQLite::Statement remove(_connection, "DELETE FROM si_ledger WHERE key = ?");
    remove.bind(1, utf8(key));
    remove.exec();
}

std::optional<Json> SiLedger::restoreOf(const QString &key) const
{
    if (!exists()) {
        return std::nullopt;
    }
    SQLite::Statement query(_connection, "SELECT restore FROM si_ledger WHERE key = ?");
    query.bind(1, utf8(key));
    if (!query.executeStep() || query.getColumn(0).isNull()) {
        return std::nullopt;
    }
    return Json::parse(query.getColumn(0).getString());
}

qint64 SiLedger::automaticOrderCostSince(Timestamp since) const
{
    try {
        // The trailing Z is cut from both sides because the comparison goes character by
        // character: Z sorts after the point, so 10:00:00Z would count as later than
        // 10:00:00.500Z. Once cut, the shorter text is a prefix of the longer and sorts first.
        SQLite::Statement query(
            _connection, "SELECT COALESCE(SUM(cost), 0) FROM si_ledger "
                         "WHERE auto = 1 AND family = 'order' AND rtrim(approved_at, 'Z') >= rtrim(?, 'Z')");
        query.bind(1, utf8(since.toIso()));
        return query.executeStep() ? query.getColumn(0).getInt64() : 0;
    } catch (const SQLite::Exception &) {
        // No approval yet, so no table: nothing was spent.
        return 0;
    }
}

SiLedgerSummary SiLedger::summarySince(Timestamp since) const
{
    try {
        // SUM over no rows is NULL, so COALESCE makes an empty period 0. An automatic approval of
        // 300 and a manual one of 200 give 500, 300 and 2.
        SQLite::Statement query(
            _connection,
            "SELECT COALESCE(SUM(impact), 0), COALESCE(SUM(CASE WHEN auto = 1 THEN impact "
            "ELSE 0 END), 0), COUNT(*) FROM si_ledger WHERE rtrim(approved_at, 'Z') >= rtrim(?, 'Z')");
        query.bind(1, utf8(since.toIso()));
        if (!query.executeStep()) {
            return {};
        }
        return SiLedgerSummary{.month = query.getColumn(0).getInt64(),
                               .automatic = query.getColumn(1).getInt64(),
                               .approved = query.getColumn(2).getInt64()};
    } catch (const SQLite::Exception &) {
        return {};
    }
}
