/*
 * Keeps the register's cash drawer state in three SQLite tables and works out from the event log
 * what other cashiers charged during a pause. The constructor creates the tables, so the other
 * methods can prepare statements against them. The balance is a snapshot replaced as a whole,
 * checks are rows added per shift, and the pause is one row that is overwritten and deleted. Times
 * are written from the given clock as ISO text.
 */
#include "drawer_repository.h"

#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/sql_values.h"
#include "domain/base/clock.h"
#include "domain/base/json.h"
#include "domain/events/sale_recorded.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <iterator>

namespace {

const char *const createDrawerBalance = R"sql(
CREATE TABLE IF NOT EXISTS drawer_balance (
  currency TEXT PRIMARY KEY,
  amount INTEGER NOT NULL,
  updated_at TEXT NOT NULL,
  by_name TEXT
))sql";

// There is no key, so repeated checks of one shift are all kept, even two with the same time.
const char *const createDrawerChecks = R"sql(
CREATE TABLE IF NOT EXISTS drawer_checks (
  shift_id TEXT NOT NULL,
  at TEXT NOT NULL,
  by_name TEXT NOT NULL,
  counted INTEGER NOT NULL,
  expected INTEGER NOT NULL
))sql";

// The check on `id` allows a single row, so the register has at most one pause; the upsert in
// `pause` relies on the conflict it causes.
const char *const createRegisterPause = R"sql(
CREATE TABLE IF NOT EXISTS register_pause (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  cashier_id TEXT NOT NULL,
  cashier_name TEXT NOT NULL,
  shift_id TEXT,
  paused_at TEXT NOT NULL,
  last_paused_at TEXT
))sql";

// Cash without a currency is the primary currency's; everything else is charged otherwise.
bool isPrimaryCash(const SaleRecordedPayment &payment)
{
    // A payment without a method counts as cash too. Cash with a currency set fails the second
    // test and goes to the other charges.
    return (!payment.method || *payment.method == QLatin1String("cash")) && !payment.currency;
}

} // namespace

DrawerRepository::DrawerRepository(AppDatabase &database, const Clock &clock)
    : _connection(database.connection())
    , _clock(clock)
{
    // An existing table is left as it is, rows and columns included, so changing a definition
    // above does not alter a database that already has the table.
    _connection.exec(createDrawerBalance);
    _connection.exec(createDrawerChecks);
    _connection.exec(createRegisterPause);
}

std::optional<std::map<QString, qint64>> DrawerRepository::knownBalance() const
{
    SQLite::Statement query(_connection, "SELECT currency, amount FROM drawer_balance");
    std::map<QString, qint64> balance;
    while (query.executeStep()) {
        balance[textOf(query.getColumn("currency"))] = query.getColumn("amount").getInt64();
    }
    // No rows reads as absent, so a balance stored from an empty map also comes back as absent,
    // not as an empty map.
    return balance.empty() ? std::nullopt : std::optional(balance);
}

void DrawerRepository::setBalance(const std::map<QString, qint64> &amounts, const QString &closedBy)
{
    // Read once, so the rows of one close share the same time.
    const std::string now = utf8(_clock.now().toIso());
    // The delete and the inserts belong together: half a replacement would lose the old balance
    // without holding the new one. A savepoint, unlike BEGIN, can also be opened inside a
    // transaction already running.
    ScopedSavepoint savepoint(_connection, "drawer_balance");
    _connection.exec("DELETE FROM drawer_balance");
    SQLite::Statement insert(_connection, "INSERT INTO drawer_balance (currency, amount, updated_at, by_name)"
                                          " VALUES (?, ?, ?, ?)");
    for (const auto &[currency, amount] : amounts) {
        insert.bind(1, utf8(currency));
        // For example, -250 is stored as 0 and 1500 stays 1500.
        insert.bind(2, static_cast<int64_t>(std::max<qint64>(amount, 0)));
        insert.bind(3, now);
        insert.bind(4, utf8(closedBy));
        insert.exec();
        // SQLite refuses new bindings on a statement that has run until it is reset.
        insert.reset();
    }
    savepoint.release();
}

void DrawerRepository::recordCheck(const QString &countedBy, qint64 counted, qint64 expected,
                                   const QString &shiftId)
{
    // Both amounts are stored as given, with no floor at 0 as in the balance; the difference is
    // left to the reader.
    SQLite::Statement insert(_connection,
                             "INSERT INTO drawer_checks (shift_id, at, by_name, counted, expected)"
                             " VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, utf8(shiftId));
    insert.bind(2, utf8(_clock.now().toIso()));
    insert.bind(3, utf8(countedBy));
    insert.bind(4, static_cast<int64_t>(counted));
    insert.bind(5, static_cast<int64_t>(expected));
    insert.exec();
}

std::vector<DrawerCheck> DrawerRepository::checks(const QString &shiftId) const
{
    // `at` is sorted as text, which matches time order as long as the rows share one ISO format.
    SQLite::Statement query(_connection, "SELECT * FROM drawer_checks WHERE shift_id = ? ORDER BY at");
    query.bind(1, utf8(shiftId));
    std::vector<DrawerCheck> checks;
    while (query.executeStep()) {
        checks.push_back({Timestamp::parseIso(textOf(query.getColumn("at"))),
                          textOf(query.getColumn("by_name")), query.getColumn("counted").getInt64(),
                          query.getColumn("expected").getInt64()});
    }
    return checks;
}

void DrawerRepository::pause(const QString &cashierId, const QString &cashierName,
                             const std::optional<QString> &shiftId)
{
    const std::string now = utf8(_clock.now().toIso());
    // Pausing while already paused replaces the whole row: the earlier cashier is forgotten and
    // the pause starts again from now.
    SQLite::Statement upsert(
        _connection,
        "INSERT INTO register_pause (id, cashier_id, cashier_name, shift_id, paused_at, last_paused_at)"
        " VALUES (1, ?, ?, ?, ?, ?)"
        " ON CONFLICT (id) DO UPDATE SET cashier_id = excluded.cashier_id, cashier_name = "
        "excluded.cashier_name,"
        " shift_id = excluded.shift_id, paused_at = excluded.paused_at, last_paused_at = "
        "excluded.last_paused_at");
    upsert.bind(1, utf8(cashierId));
    upsert.bind(2, utf8(cashierName));
    bindOptional(upsert, 3, shiftId);
    upsert.bind(4, now);
    upsert.bind(5, now);
    upsert.exec();
}

std::optional<RegisterPause> DrawerRepository::readPause() const
{
    SQLite::Statement query(_connection, "SELECT * FROM register_pause WHERE id = 1");
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return RegisterPause{textOf(query.getColumn("cashier_id")), textOf(query.getColumn("cashier_name")),
                         Timestamp::parseIso(textOf(query.getColumn("paused_at")))};
}

void DrawerRepository::resume()
{
    // Without a pause this deletes nothing and succeeds. `last_paused_at` goes with the row, so no
    // trace of the pause stays here.
    _connection.exec("DELETE FROM register_pause WHERE id = 1");
}

std::vector<ChargeByOther> DrawerRepository::chargesByOthers(const QString &cashierId, const QString &shiftId,
                                                             Timestamp since) const
{
    // The times are compared as text, and a sale at exactly `since` is included. Trimming the Z
    // matters when precisions differ: "10:00:00Z" would sort after "10:00:00.500Z", because Z
    // comes after the dot, while the trimmed "10:00:00" sorts first as it should.
    SQLite::Statement query(_connection, "SELECT payload FROM events WHERE type = 'sale.recorded' AND "
                                         "rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')");
    query.bind(1, utf8(since.toIso()));
    std::vector<std::pair<QString, ChargeByOther>> byCashier;
    while (query.executeStep()) {
        Json payload = parseJson(query.getColumn("payload").getString());
        if (!payload.is_object()) {
            continue;
        }
        const SaleRecorded sale = SaleRecorded::fromJson(std::move(payload));
        const std::optional<QString> seller = sale.cashierId();
        // A sale without a cashier is left out, since it cannot be told whether somebody else made
        // it.
        if (sale.shiftId() != shiftId || !seller || *seller == cashierId) {
            continue;
        }
        // A linear search over a vector keeps the order in which sellers are met; a map would sort
        // them by id.
        auto entry = std::find_if(byCashier.begin(), byCashier.end(),
                                  [&](const auto &charged) { return charged.first == *seller; });
        if (entry == byCashier.end()) {
            byCashier.emplace_back(*seller, ChargeByOther{});
            entry = std::prev(byCashier.end());
        }
        ChargeByOther &charge = entry->second;
        // Set again on each sale, so the last one read decides the name shown.
        charge.cashierName = sale.cashierName().value_or(QStringLiteral("Otra persona"));
        ++charge.saleCount;
        // A sale paid with 500 in cash and 300 by card adds 1 to the count, 500 to `cashCharged`
        // and 300 to `otherCharged`.
        for (const SaleRecordedPayment &payment : sale.payments()) {
            (isPrimaryCash(payment) ? charge.cashCharged : charge.otherCharged) += payment.amount;
        }
    }
    std::vector<ChargeByOther> charges;
    charges.reserve(byCashier.size());
    for (auto &entry : byCashier) {
        charges.push_back(std::move(entry.second));
    }
    return charges;
}
