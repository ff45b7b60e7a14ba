/*
 * Brings a restored database, the target, up to what the live one held. `reconcile` first merges
 * the live events and settles sequence, receipt counters and credentials in a single transaction;
 * once that is committed it replays the events it added, carries the ledgers over and closes
 * shifts whose closing is in the log. The rowids from `addLiveEvents` tie the merge to the replay,
 * and ledgers come after the replay so that stock movements already present are not counted twice.
 * When the live database was unreadable there is nothing to merge, and the numbers jump ahead by
 * an estimated margin instead.
 */
#include "data/backup/restore_reconcile.h"

#include "data/backup/hashed_ids.h"
#include "data/backup/restore_live_state.h"
#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/events/sequence_margin.h"
#include "data/sql_values.h"
#include "domain/events/event.h"
#include "domain/events/shift_events.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <sqlite3.h>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

Q_LOGGING_CATEGORY(restoreLog, "lumaro.restore")

namespace {

using RestoreRows::integerIn;
using RestoreRows::textIn;

// How many rows pass between two progress reports: often enough for the bar to move, seldom
// enough to cost nothing.
constexpr qint64 restoreReportEvery = 2000;

void tellRestoreStep(const RestoreProgressCallback &onProgress, RestorePhase phase, qint64 done = 0,
                     qint64 total = 0)
{
    if (onProgress) {
        onProgress(RestoreProgress{phase, done, total});
    }
}

// The first column of the first row, 0 when there is none or it is NULL; `texts` bind the statement's
// parameters in order.
qint64 singleInteger(SQLite::Database &connection, const char *sql, std::initializer_list<QString> texts = {})
{
    SQLite::Statement query(connection, sql);
    int index = 0;
    for (const QString &text : texts) {
        bindText(query, ++index, text);
    }
    // `MAX` over no rows still returns one row holding NULL, so both that case and an empty result
    // end as 0.
    return query.executeStep() && !query.getColumn(0).isNull() ? query.getColumn(0).getInt64() : 0;
}

// A text column as SQLite holds it, valid until the statement steps on.
std::string_view textOf(const SQLite::Column &column)
{
    // Braces evaluate left to right, so the text is fetched before its byte length is asked for,
    // the order SQLite wants.
    return {column.getText(), static_cast<std::size_t>(column.getBytes())};
}

// A live event the target holds unsent that was sent live, or that failed live.
struct MarkToCarry
{
    std::string id;
    bool sent = false;
    SqlValue sentAt;
    std::int64_t failed = 0;
};

// The live events the target lacks go in, in the live log's order; those it has take the live
// sent and failed marks. Returns the rowids the added events got in the target, ascending. Both
// logs are walked side by side in the order of their ids, so no id is looked up one by one, and
// only the added events are read whole.
std::vector<std::int64_t> addLiveEvents(SQLite::Database &target, const LiveState &live,
                                        const RestoreProgressCallback &onProgress)
{
    std::vector<std::int64_t> added;
    std::optional<SQLite::Statement> layout = live.rowsOf("events");
    // An unreadable or closed state, or one without an events table, has nothing to add.
    if (!layout) {
        return added;
    }
    const std::vector<std::string> columns = RestoreRows::columnNamesOf(*layout);
    // Puts a literal where the live log lacks a column, so that the positions read below stay
    // fixed: rowid 0, id 1, sent 2, sent_at 3, failed 4. Without `sent_at` the query selects NULL
    // in its place.
    const auto column = [&columns](const std::string &name, const char *otherwise) {
        return std::find(columns.begin(), columns.end(), name) != columns.end() ? name
                                                                                : std::string(otherwise);
    };
    qint64 total = 0;
    if (std::optional<SQLite::Statement> count = live.rowsOf("events", "COUNT(*)")) {
        total = count->executeStep() ? count->getColumn(0).getInt64() : 0;
    }
    qint64 walked = 0;
    tellRestoreStep(onProgress, RestorePhase::walkingLog, walked, total);

    const std::string liveColumns =
        "rowid, id, " + column("sent", "0") + ", " + column("sent_at", "NULL") + ", " + column("failed", "0");
    // The side by side walk needs both logs in the same order as `string_view::compare`, which is
    // byte order; SQLite's default collation sorts text that way too.
    std::optional<SQLite::Statement> liveRows = live.rowsOf("events", liveColumns.c_str(), "ORDER BY id");
    SQLite::Statement targetRows(target,
                                 "SELECT id, sent, failed FROM events WHERE id IS NOT NULL ORDER BY id");
    bool targetLeft = targetRows.executeStep();
    std::vector<std::int64_t> missing;
    std::vector<MarkToCarry> marks;
    while (liveRows->executeStep()) {
        if (++walked % restoreReportEvery == 0) {
            tellRestoreStep(onProgress, RestorePhase::walkingLog, walked, std::max(total, walked));
        }
        const std::int64_t rowid = liveRows->getColumn(0).getInt64();
        // An event without an id can be matched with nothing, so it counts as missing from the
        // target.
        if (liveRows->getColumn(1).isNull()) {
            missing.push_back(rowid);
            continue;
        }
        // This view points into the statement's memory and ends at its next step, which is why a
        // mark keeps a copy of the id.
        const std::string_view id = textOf(liveRows->getColumn(1));
        int order = 1;
        // Moves the target up to the first id not below the live one. With live a, c, d and target
        // b, c: a meets b, which is greater, so a is missing; for c the target steps from b to c
        // and they match; for d it steps past c and runs out, so d is missing.
        while (targetLeft && (order = textOf(targetRows.getColumn(0)).compare(id)) < 0) {
            targetLeft = targetRows.executeStep();
        }
        // `order` may still be negative when the target runs out, so `targetLeft` has to be asked
        // first.
        if (!targetLeft || order > 0) {
            missing.push_back(rowid);
            continue;
        }
        const bool sentHere = targetRows.getColumn(1).getInt() == 1;
        const std::int64_t failedLive =
            liveRows->getColumn(4).isNull() ? 0 : liveRows->getColumn(4).getInt64();
        // A live sent mark brings its time and its failed value along. Otherwise only a live
        // failure is carried, so an event neither sent nor failed live leaves the target's marks
        // as they are. `readRow` is used for the time because it keeps the value as a SqlValue,
        // NULL included.
        if (liveRows->getColumn(2).getInt() == 1 && !sentHere) {
            marks.push_back(
                MarkToCarry{std::string(id), true, RestoreRows::readRow(*liveRows)[3].second, failedLive});
        } else if (failedLive == 1) {
            marks.push_back(MarkToCarry{std::string(id), false, SqlValue{}, 1});
        }
    }
    tellRestoreStep(onProgress, RestorePhase::walkingLog, walked, walked);
    // Both walks end before the updates below, so that no open read is stepping through `events`
    // while its rows change. That is also why the marks were gathered in a list.
    liveRows.reset();
    targetRows.reset();

    SQLite::Statement markSent(target, "UPDATE events SET sent = 1, sent_at = ?, failed = ? WHERE id = ?");
    SQLite::Statement markFailed(target, "UPDATE events SET failed = 1 WHERE id = ?");
    for (const MarkToCarry &mark : marks) {
        SQLite::Statement &update = mark.sent ? markSent : markFailed;
        if (mark.sent) {
            RestoreRows::bind(markSent, 1, mark.sentAt);
            markSent.bind(2, static_cast<int64_t>(mark.failed));
            markSent.bind(3, mark.id);
        } else {
            markFailed.bind(1, mark.id);
        }
        update.exec();
        // A statement that has run must be reset before SQLite lets new values be bound to it.
        update.reset();
    }

    // In the live log's order, as a plain walk of it would meet them.
    std::sort(missing.begin(), missing.end());
    std::optional<SQLite::Statement> whole = live.rowsOf("events", "*", "WHERE rowid = ?");
    std::optional<RestoreRows::RowInserter> inserter;
    for (const std::int64_t rowid : missing) {
        whole->bind(1, static_cast<int64_t>(rowid));
        if (whole->executeStep()) {
            // Built from the first row that goes in, so nothing is prepared when no event is
            // missing.
            if (!inserter) {
                inserter.emplace(target, "events", RestoreRows::columnNamesOf(*whole));
            }
            inserter->insert(RestoreRows::readRow(*whole));
            added.push_back(target.getLastInsertRowid());
        }
        whole->reset();
    }
    // `replayAdded` takes the front as the smallest rowid and searches the list by halves, so it
    // must be ascending.
    std::sort(added.begin(), added.end());
    return added;
}

// Replays the added events in the order of the log, one read at a time: only their sequence and
// rowid are sorted.
ReplayOutcome replayAdded(AppDatabase &target, const std::vector<std::int64_t> &added,
                          const ReplayTools &tools, const RestoreProgressCallback &onProgress)
{
    // `added` must be ascending and not empty, since its front is read below.
    const auto total = static_cast<qint64>(added.size());
    qint64 replayed = 0;
    tellRestoreStep(onProgress, RestorePhase::replaying, replayed, total);
    SQLite::Database &connection = target.connection();
    SQLite::Statement order(connection, "SELECT rowid FROM events WHERE rowid >= ? ORDER BY sequence, rowid");
    // Rows before the first added event are left out by the query, and older events above it by
    // the search in the loop. With added rowids 101, 102 and 105 the query starts at 101, and 103
    // and 104 are passed over.
    order.bind(1, static_cast<int64_t>(added.front()));
    SQLite::Statement one(connection, "SELECT * FROM events WHERE rowid = ?");
    EventReplay replay(target, tools);
    QStringList unreadable;
    std::vector<SqlRow> row(1);
    while (order.executeStep()) {
        const std::int64_t rowid = order.getColumn(0).getInt64();
        if (!std::binary_search(added.begin(), added.end(), rowid)) {
            continue;
        }
        if (++replayed % restoreReportEvery == 0) {
            tellRestoreStep(onProgress, RestorePhase::replaying, replayed, total);
        }
        one.bind(1, static_cast<int64_t>(rowid));
        const bool found = one.executeStep();
        row.front() = found ? RestoreRows::readRow(one) : SqlRow{};
        // No read stays open on the rows the replay writes next to.
        one.reset();
        if (!found) {
            continue;
        }
        // `eventsFromRows` takes a list of rows, hence the vector of one that is filled anew each
        // time. What it cannot read gathers in `unreadable` over the whole loop.
        for (const Event &event : RestoreReconcile::eventsFromRows(row, unreadable)) {
            replay.apply(event);
        }
    }
    ReplayOutcome outcome = replay.finish();
    // Unreadable events are listed before those the replay itself skipped.
    outcome.skipped = unreadable + outcome.skipped;
    return outcome;
}

// Keeps for each prefix the larger number, in the order the prefixes were first seen.
void bump(ReceiptCounters &counters, const QString &prefix, qint64 number)
{
    // A linear search, because the order of the list must survive. With A at 5, a bump of A to 3
    // leaves 5 and a bump to 8 makes it 8.
    for (auto &[known, held] : counters) {
        if (known == prefix) {
            held = std::max(held, number);
            return;
        }
    }
    // A new prefix goes to the end and starts no lower than 0.
    counters.emplace_back(prefix, std::max<qint64>(0, number));
}

// One value of the target's own credentials; `sql` reads it from the credentials row.
std::optional<QString> targetCredential(SQLite::Database &target, const char *sql)
{
    if (!BackupFiles::hasTable(target, "credentials")) {
        return std::nullopt;
    }
    SQLite::Statement row(target, sql);
    return row.executeStep() ? optionalText(row.getColumn(0)) : std::nullopt;
}

std::optional<QString> targetReceiptPrefix(SQLite::Database &target)
{
    return targetCredential(target, "SELECT receipt_prefix FROM credentials WHERE id = 1");
}

// The highest number this register gave its own events. Pulled events of the branch's other
// registers carry their own registers' numbers, which say nothing of this one's; only when the
// register cannot be told is every event counted.
qint64 highestOwnSequence(SQLite::Database &target, const LiveState &live)
{
    std::optional<QString> registerId = live.registerId();
    // The live identity goes first; the target's credentials are asked only when the live side
    // gives none.
    if (!registerId) {
        registerId = targetCredential(target, "SELECT register_id FROM credentials WHERE id = 1");
    }
    if (!registerId) {
        return singleInteger(target, "SELECT MAX(sequence) AS m FROM events");
    }
    return singleInteger(target, "SELECT MAX(sequence) FROM events WHERE register_id = ?", {*registerId});
}

// The register's own prefix is written first: the next receipt shown after a restore is its own.
void storeReceiptCounters(SQLite::Database &target, ReceiptCounters counters,
                          const std::optional<QString> &own)
{
    if (own) {
        // Stable, so the other prefixes keep their order behind the register's own. The list was
        // taken by value and can be reordered freely.
        std::stable_partition(counters.begin(), counters.end(),
                              [&](const auto &counter) { return counter.first == *own; });
    }
    // Emptied first, so that the rows go in again in the order of the list and prefixes no longer
    // in it do not linger.
    target.exec("DELETE FROM receipt_counter");
    SQLite::Statement insert(target,
                             "INSERT OR REPLACE INTO receipt_counter (prefix, sequence) VALUES (?, ?)");
    for (const auto &[prefix, number] : counters) {
        bindText(insert, 1, prefix);
        insert.bind(2, static_cast<int64_t>(number));
        insert.exec();
        insert.reset();
    }
}

// Writes the live credentials over the target's, all but `pull_cursor`, which tells how far this
// database has pulled and so stays the target's. If the target stands at 120 and the live row says
// 300, 120 is kept. When the organizations differ, or the target has no credentials row, the
// cursor goes back to 0 so that pulling starts over.
void keepLiveCredentials(SQLite::Database &target, const SqlRow &liveRow)
{
    QString cursor = QStringLiteral("0");
    {
        SQLite::Statement row(target, "SELECT pull_cursor, organization_id FROM credentials WHERE id = 1");
        // Two missing organization ids compare equal as well, and the cursor is then kept. A NULL
        // cursor falls back to 0.
        if (row.executeStep() && optionalText(row.getColumn(1)) == textIn(liveRow, "organization_id")) {
            cursor = optionalText(row.getColumn(0)).value_or(cursor);
        }
    }
    SqlRow copy = liveRow;
    bool hasCursor = false;
    for (auto &[name, value] : copy) {
        if (name == "pull_cursor") {
            value = cursor.toStdString();
            hasCursor = true;
        }
    }
    // A live row without this column still gets one, so the cursor is written either way.
    if (!hasCursor) {
        copy.emplace_back("pull_cursor", cursor.toStdString());
    }
    RestoreRows::replaceSingleRow(target, "credentials", copy);
}

// Closes the shifts that are still open in the table although the log holds their closing. It runs
// after `carryLedgers`, so shifts just brought from the live database are covered too. A shift
// without a closing event stays open, and one already closed is not touched.
void closeShiftsClosedByEvents(SQLite::Database &target)
{
    if (!BackupFiles::hasTable(target, "shifts")) {
        return;
    }
    std::unordered_map<std::string, Json> closes;
    {
        SQLite::Statement rows(target,
                               "SELECT occurred_at, payload FROM events WHERE type = ? ORDER BY sequence");
        rows.bind(1, "shift.closed");
        while (rows.executeStep()) {
            try {
                Json payload = parseJson(rows.getColumn(1).getString());
                if (!payload.is_object()) {
                    continue;
                }
                const std::optional<QString> shiftId = ShiftClosedReading::fromJson(payload).shiftId;
                if (!shiftId) {
                    continue;
                }
                // The event's own time replaces whatever the payload held under this key; it
                // becomes `closed_at` below.
                payload["occurredAt"] = rows.getColumn(0).getString();
                // Rows come by ascending sequence, so when a shift has several closings the last
                // one stands.
                closes[shiftId->toStdString()] = std::move(payload);
            } catch (const std::exception &error) {
                // One payload that cannot be read is logged and passed over; the other closings
                // still apply.
                qCWarning(restoreLog) << "Cierre de turno ilegible en el registro:" << error.what();
            }
        }
    }
    // The ids are gathered before any update, because the updates change the very column this
    // query filters on.
    std::vector<std::string> open;
    {
        SQLite::Statement rows(target, "SELECT id FROM shifts WHERE closed_at IS NULL");
        while (rows.executeStep()) {
            open.push_back(rows.getColumn(0).getString());
        }
    }
    // A missing key or a value that is not a number gives none, which is stored as NULL. A
    // fraction is cut toward zero: 1250.9 becomes 1250.
    const auto amount = [](const Json &payload, const char *key) -> std::optional<qint64> {
        const auto found = payload.find(key);
        if (found == payload.end() || !found->is_number()) {
            return std::nullopt;
        }
        return found->is_number_integer() ? found->get<qint64>() : static_cast<qint64>(found->get<double>());
    };
    SQLite::Statement close(target, "UPDATE shifts SET closed_at = ?, counted_cash = ?, expected_cash = ?, "
                                    "difference = ? WHERE id = ?");
    for (const std::string &id : open) {
        const auto found = closes.find(id);
        if (found == closes.end()) {
            continue;
        }
        const Json &payload = found->second;
        const std::optional<qint64> counted = amount(payload, "countedCash");
        const std::optional<qint64> expected = amount(payload, "expectedCash");
        // Counted less expected, so a shortage is negative: 9500 counted against 10000 expected
        // gives -500. Without both amounts there is no difference to store.
        const std::optional<qint64> difference =
            counted && expected ? std::optional<qint64>(*counted - *expected) : std::nullopt;
        close.bind(1, payload.at("occurredAt").get<std::string>());
        bindOptional(close, 2, counted);
        bindOptional(close, 3, expected);
        bindOptional(close, 4, difference);
        close.bind(5, id);
        close.exec();
        close.reset();
    }
}

// A statement from another database runs only when it is one CREATE TABLE of the named table.
bool isSingleCreateTable(SQLite::Database &connection, const std::string &table, const std::string &sql)
{
    // Runs of whitespace become single spaces, so line breaks in the stored SQL do not hide the
    // verb. Only this copy is changed; the original text is what gets compiled and run.
    const QString text = QString::fromStdString(sql).simplified();
    if (!text.startsWith(QStringLiteral("CREATE TABLE "), Qt::CaseInsensitive)) {
        return false;
    }
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    // Compiles the statement on the target without running it. SQLite compiles just the first
    // statement and points `tail` at what follows it.
    const int prepared = sqlite3_prepare_v2(connection.getHandle(), sql.c_str(), static_cast<int>(sql.size()),
                                            &statement, &tail);
    // Finalizing a null statement does nothing, so a failed compile needs no case of its own.
    sqlite3_finalize(statement);
    // After the first statement only semicolons and whitespace may follow, so a second statement
    // makes the whole text refused.
    if (prepared != SQLITE_OK || tail == nullptr
        || !QString::fromUtf8(tail).trimmed().remove(QLatin1Char(';')).trimmed().isEmpty()) {
        return false;
    }
    const QString name = QString::fromStdString(table);
    // "CREATE TABLE " is 13 characters long, so the table name begins here. The character after
    // the name is checked as well: for `shifts`, a statement creating `shifts_old` is refused, and
    // so is one that says IF NOT EXISTS.
    const QString afterVerb = text.mid(13).trimmed();
    return afterVerb.startsWith(name + QLatin1Char(' ')) || afterVerb.startsWith(name + QLatin1Char('('))
           || afterVerb.startsWith(QLatin1Char('"') + name + QLatin1Char('"'));
}

// The amount may be held as a real, an integer or a text, and each is read as a number. A missing
// column, a NULL or a text that is not a number counts as 0, which leaves the stock as it was.
double deltaOf(const SqlRow &row)
{
    const SqlValue *delta = RestoreRows::find(row, "delta");
    if (delta == nullptr) {
        return 0;
    }
    if (const auto *real = std::get_if<double>(delta)) {
        return *real;
    }
    if (const auto *integer = std::get_if<std::int64_t>(delta)) {
        return static_cast<double>(*integer);
    }
    if (const auto *text = std::get_if<std::string>(delta)) {
        return QString::fromStdString(*text).toDouble();
    }
    return 0;
}

// Steps through a live ledger's rows, inserting each into the same table of the target.
void carryRows(SQLite::Database &target, const LiveState &live, const char *table,
               RestoreRows::OnConflict onConflict, const std::function<bool(const SqlRow &)> &wanted = {})
{
    // The ledger must be among those the live state listed; otherwise the target's table is left
    // alone. An empty `wanted` lets every row through.
    std::optional<SQLite::Statement> rows = live.hasLedger(table) ? live.rowsOf(table) : std::nullopt;
    if (!rows) {
        return;
    }
    std::optional<RestoreRows::RowInserter> inserter;
    while (rows->executeStep()) {
        const SqlRow row = RestoreRows::readRow(*rows);
        if (wanted && !wanted(row)) {
            continue;
        }
        // Waits for the first row that passes `wanted`, so a ledger with nothing to carry prepares
        // no insert.
        if (!inserter) {
            inserter.emplace(target, table, RestoreRows::columnNamesOf(*rows), onConflict);
        }
        inserter->insert(row);
    }
}

// The live stock movements the target lacks go in and move its stock; the costs follow for the
// products they touched.
void carryStockMovements(SQLite::Database &target, const LiveState &live)
{
    std::optional<SQLite::Statement> movements =
        live.hasLedger("stock_movements") ? live.rowsOf("stock_movements") : std::nullopt;
    if (!movements) {
        return;
    }
    // Taken after the replay, so a movement the replay has written counts as present and does not
    // move the stock a second time.
    HashedIds present(target, "stock_movements");
    std::unordered_set<std::string> touched;
    std::optional<RestoreRows::RowInserter> inserter;
    SQLite::Statement product(target, "SELECT 1 FROM products WHERE id = ?");
    // Adds to the quantity there is, or starts a row with the amount. At 10 in stock, a movement
    // of -3 leaves 7; without a stock row it creates one at -3.
    SQLite::Statement addStock(
        target, "INSERT INTO stock (product_id, quantity) VALUES (?, ?) "
                "ON CONFLICT(product_id) DO UPDATE SET quantity = quantity + excluded.quantity");
    while (movements->executeStep()) {
        const SqlRow row = RestoreRows::readRow(*movements);
        if (present.contains(textIn(row, "id").value_or(QString()).toStdString())) {
            continue;
        }
        if (!inserter) {
            inserter.emplace(target, "stock_movements", RestoreRows::columnNamesOf(*movements));
        }
        inserter->insert(row);
        const std::string productId = textIn(row, "product_id").value_or(QString()).toStdString();
        const double amount = deltaOf(row);
        product.bind(1, productId);
        const bool known = product.executeStep();
        // Reset at once, so that it can be bound for the next movement and holds no read open over
        // the write below.
        product.reset();
        // The movement itself is already in. Stock changes only for a product the target knows, so
        // no stock row is made for an unknown one.
        if (amount != 0 && known) {
            addStock.bind(1, productId);
            addStock.bind(2, amount);
            addStock.exec();
            addStock.reset();
        }
        touched.insert(productId);
    }
    // Only products with a movement added here take the live cost; for the others the target's
    // cost stands. It has to follow the loop, which fills `touched`.
    carryRows(target, live, "stock_costs", RestoreRows::OnConflict::replace, [&](const SqlRow &row) {
        return touched.contains(textIn(row, "product_id").value_or(QString()).toStdString());
    });
}

} // namespace

namespace RestoreReconcile {

Reconciled reconcile(AppDatabase &target, const LiveState &live, Timestamp backupCreatedAt, Timestamp now,
                     const ReplayTools &tools, const RestoreProgressCallback &onProgress)
{
    SQLite::Database &connection = target.connection();
    std::vector<std::int64_t> added;
    {
        // Rolls back when destroyed without a commit, so a failure in this block leaves the
        // target's events, numbers and credentials as they were.
        SQLite::Transaction unit(connection);
        // Comes first, because the highest sequence and the receipt numbers below are read from a
        // log that must already hold the live events.
        added = addLiveEvents(connection, live, onProgress);
        if (const std::optional<QString> registerId = live.registerId()) {
            // Unsent events recorded under another register's id are marked failed. A NULL
            // `register_id` does not satisfy `<>`, so such events keep their mark.
            SQLite::Statement others(connection, "UPDATE events SET failed = 1 WHERE sent = 0 AND source = "
                                                 "'register' AND register_id <> ?");
            bindText(others, 1, *registerId);
            others.exec();
        }
        // The numbering goes on from the highest of three: this register's events, the target's
        // counter and the live counter. With 480, 450 and 512 it is 512, so no number known to
        // either side is given again.
        qint64 sequence = std::max(
            {highestOwnSequence(connection, live),
             singleInteger(connection, "SELECT value FROM sequence_counter WHERE id = 1"), live.sequence});
        if (live.isUnreadable) {
            // Numbers the lost database may have used are skipped, and what is drawn past them waits
            // for the server's word on where this register's log stands before it goes up.
            const qint64 lastKnown = sequence;
            sequence += margin(connection, backupCreatedAt, now, std::nullopt, 1000);
            SequenceMargin::begin(connection, lastKnown, sequence);
        } else if (live.margin) {
            // The live events carried over are still numbered past an earlier margin.
            SequenceMargin::begin(connection, live.margin->lastKnown, live.margin->marginEnd);
        } else {
            // A wait the backup caught was settled since: the server's word already came.
            SequenceMargin::clear(connection);
        }
        SQLite::Statement storeSequence(connection,
                                        "INSERT OR REPLACE INTO sequence_counter (id, value) VALUES (1, ?)");
        storeSequence.bind(1, static_cast<int64_t>(sequence));
        storeSequence.exec();

        // For each prefix the largest number among the target's table, the live table and the
        // receipts in the log is kept. The log matters when a counter lags behind the sales
        // already recorded.
        ReceiptCounters counters;
        for (const auto &[prefix, number] : BackupFiles::receiptCounters(connection)) {
            bump(counters, prefix, number);
        }
        for (const auto &[prefix, number] : live.receiptCounters) {
            bump(counters, prefix, number);
        }
        for (const auto &[prefix, number] : foliosInLog(connection)) {
            bump(counters, prefix, number);
        }
        // Receipts printed after the backup are unknown here, so each prefix skips ahead by the
        // same estimate.
        if (live.isUnreadable) {
            const qint64 extra = receiptMargin(connection, backupCreatedAt, now);
            for (auto &counter : counters) {
                counter.second += extra;
            }
        }
        // Must run before the credentials are replaced: without a live prefix, the target's is
        // read from the row that `keepLiveCredentials` overwrites.
        storeReceiptCounters(connection, counters,
                             live.receiptPrefix() ? live.receiptPrefix() : targetReceiptPrefix(connection));
        if (live.credentials) {
            keepLiveCredentials(connection, *live.credentials);
        }
        // Has to end here, since `carryLedgers` opens a transaction of its own and SQLite does not
        // nest them.
        unit.commit();
    }

    Reconciled result;
    if (!added.empty()) {
        result.replay = replayAdded(target, added, tools, onProgress);
    }
    tellRestoreStep(onProgress, RestorePhase::carryingLedgers);
    carryLedgers(connection, live);
    closeShiftsClosedByEvents(connection);
    // Read back from the table instead of reusing the list above, so the result shows what is
    // stored once the replay is done.
    result.receiptCounters = BackupFiles::receiptCounters(connection);
    return result;
}

// Estimates how many numbers may have been used since the backup, from the pace of the events
// dated from thirty days before it onward. With 6000 events and 48 hours passed: 200 a day, times
// 3 days, times 3, is 1800, and the formula agrees, 6000 × 72 / 240. A smaller result is raised to
// `floor`.
qint64 margin(SQLite::Database &target, Timestamp backupCreatedAt, Timestamp now,
              const std::optional<QString> &eventType, qint64 floor)
{
    constexpr qint64 thirtyDays = 2'592'000LL * Timestamp::microsPerSecond;
    // `occurred_at` is compared as text, so this bound has to be in the same ISO form as the
    // stored times.
    const QString since = Timestamp::fromMicros(backupCreatedAt.micros() - thirtyDays).toIso();
    const qint64 n =
        eventType
            ? singleInteger(target, "SELECT COUNT(*) AS n FROM events WHERE occurred_at >= ? AND type = ?",
                            {since, *eventType})
            : singleInteger(target, "SELECT COUNT(*) AS n FROM events WHERE occurred_at >= ?", {since});
    const qint64 hours = (now.micros() - backupCreatedAt.micros()) / 3'600'000'000LL;
    // n / 30 per day × (hours / 24 + 1) days × 3, rounded up, in whole numbers: n × (hours + 24) / 240.
    const qint64 scaled = n * (hours + 24);
    // Adding 239 before the division rounds up, so a single event with no hours passed, 24 / 240,
    // still gives 1. A clock more than a day behind the backup makes the product negative; the
    // estimate is then 0 and the floor decides.
    const qint64 estimate = scaled > 0 ? (scaled + 239) / 240 : 0;
    return std::max(estimate, floor);
}

qint64 receiptMargin(SQLite::Database &target, Timestamp knownUntil, Timestamp now)
{
    return margin(target, knownUntil, now, QStringLiteral("sale.recorded"), 500);
}

// Carries all the ledgers in one transaction, so a failure in any of them leaves none half
// carried.
void carryLedgers(SQLite::Database &target, const LiveState &live)
{
    if (live.ledgers.empty()) {
        return;
    }
    SQLite::Transaction unit(target);
    // Tables the target lacks are created from the live schema before any row moves. A definition
    // that `isSingleCreateTable` refuses is not run.
    for (const std::string &table : live.ledgers) {
        if (BackupFiles::hasTable(target, table.c_str())) {
            continue;
        }
        for (const auto &[name, sql] : live.schema) {
            if (name == table && isSingleCreateTable(target, table, sql)) {
                target.exec(sql);
            }
        }
    }
    carryStockMovements(target, live);
    // The mode decides which row stands when both databases hold the same key: `replace` takes the
    // live one, `ignore` keeps the target's.
    carryRows(target, live, "cash_movements", RestoreRows::OnConflict::replace);
    carryRows(target, live, "shifts", RestoreRows::OnConflict::replace);
    carryRows(target, live, "shift_exchange_rates", RestoreRows::OnConflict::ignore);
    // The drawer as it is today: every journal entry of the live shifts (the backup's own keep their
    // ids), the float left at the last cut, and which events already moved stock, so that a void
    // or refund of a later sale by another register finds what that sale took.
    carryRows(target, live, "cash_journal", RestoreRows::OnConflict::replace);
    // Emptied only when the live database has a balance table to read from; otherwise the backup's
    // balance stays. The delete and the new rows share the transaction, so the one is not kept
    // without the other.
    if (live.hasLedger("drawer_balance") && BackupFiles::hasTable(target, "drawer_balance")) {
        target.exec("DELETE FROM drawer_balance");
        carryRows(target, live, "drawer_balance", RestoreRows::OnConflict::replace);
    }
    carryRows(target, live, "stock_applied_events", RestoreRows::OnConflict::ignore);
    unit.commit();
}

// Finds the highest receipt number per prefix among the sales recorded with source `register`.
// T1-000120 and T1-000095 give 120 for T1.
std::map<QString, qint64> foliosInLog(SQLite::Database &connection)
{
    std::map<QString, qint64> highest;
    SQLite::Statement rows(connection, "SELECT json_extract(payload, '$.receiptNumber') AS folio FROM events "
                                       "WHERE type = ? AND source = 'register'");
    rows.bind(1, "sale.recorded");
    while (rows.executeStep()) {
        // A payload without a receipt number yields NULL, and a bare number has no prefix to file
        // it under.
        if (rows.getColumn(0).getType() != SQLITE_TEXT) {
            continue;
        }
        const QString folio = QString::fromStdString(rows.getColumn(0).getString());
        // Split at the last hyphen, since the prefix may hold some itself: A-B-0042 is prefix A-B
        // and number 42. No hyphen gives -1 and a leading one gives 0, and both are passed over
        // for want of a prefix.
        const qsizetype hyphen = folio.lastIndexOf(QLatin1Char('-'));
        if (hyphen <= 0) {
            continue;
        }
        bool ok = false;
        const qint64 number = folio.mid(hyphen + 1).toLongLong(&ok);
        // An empty or non-numeric ending, as in A-12x, is passed over.
        if (!ok) {
            continue;
        }
        // A prefix met for the first time starts at 0, so the larger of the two is right from its
        // first receipt on.
        qint64 &held = highest[folio.left(hyphen)];
        held = std::max(held, number);
    }
    return highest;
}

} // namespace RestoreReconcile
