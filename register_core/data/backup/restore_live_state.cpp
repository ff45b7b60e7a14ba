/*
 * Collects what a restore must keep from a register's database before that database is replaced.
 * `read` copies the small facts into a LiveState and leaves the connection in it, so that `rowsOf`
 * can still prepare statements over events and ledgers; `readFile` builds on `read` with a file
 * the state then owns. The organization and register ids come from the copied credentials row,
 * else from the first own event, so they still answer after `close`, when `rowsOf` gives nothing.
 */
#include "data/backup/restore_live_state.h"

#include <QFile>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

// The first event this register recorded, in the log's own order.
std::optional<SqlRow> firstOwnEvent(SQLite::Database &connection)
{
    // `getColumnIndex` throws on a name the result lacks, so a log without this column is turned
    // away first.
    if (!RestoreRows::columnsOf(connection, "events").contains("source")) {
        return std::nullopt;
    }
    SQLite::Statement rows(connection, "SELECT * FROM events");
    const int source = rows.getColumnIndex("source");
    while (rows.executeStep()) {
        const SQLite::Column column = rows.getColumn(source);
        if (column.isText() && column.getString() == "register") {
            return RestoreRows::readRow(rows);
        }
    }
    return std::nullopt;
}

} // namespace

LiveState::LiveState() = default;
LiveState::~LiveState() = default;
LiveState::LiveState(LiveState &&) noexcept = default;
LiveState &LiveState::operator=(LiveState &&) noexcept = default;

LiveState LiveState::read(SQLite::Database &connection)
{
    LiveState state;
    state._connection = &connection;
    if (BackupFiles::hasTable(connection, "events")) {
        state._firstOwnEvent = firstOwnEvent(connection);
    }
    if (BackupFiles::hasTable(connection, "sequence_counter")) {
        SQLite::Statement row(connection, "SELECT value FROM sequence_counter WHERE id = 1");
        // A missing row and a NULL value both leave the sequence at 0.
        if (row.executeStep() && !row.getColumn(0).isNull()) {
            state.sequence = row.getColumn(0).getInt64();
        }
    }
    state.margin = SequenceMargin::waiting(connection);
    state.receiptCounters = BackupFiles::receiptCounters(connection);
    if (BackupFiles::hasTable(connection, "credentials")) {
        SQLite::Statement row(connection, "SELECT * FROM credentials WHERE id = 1");
        if (row.executeStep()) {
            state.credentials = RestoreRows::readRow(row);
        }
    }
    if (BackupFiles::hasTable(connection, "shifts")) {
        SQLite::Statement count(connection, "SELECT COUNT(*) AS n FROM shifts WHERE closed_at IS NULL");
        state.openShifts = count.executeStep() ? count.getColumn(0).getInt64() : 0;
    }
    for (const char *table : ledgerTables) {
        if (BackupFiles::hasTable(connection, table)) {
            state.ledgers.emplace_back(table);
        }
    }
    SQLite::Statement tables(connection,
                             "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND sql IS NOT NULL");
    while (tables.executeStep()) {
        state.schema.emplace_back(tables.getColumn(0).getString(), tables.getColumn(1).getString());
    }
    return state;
}

LiveState LiveState::readFile(const QString &path)
{
    auto file =
        std::make_unique<SQLite::Database>(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
    LiveState state = read(*file);
    // Moving the pointer leaves the Database object where it is, so the `_connection` that `read`
    // stored still points at it.
    state._file = std::move(file);
    std::vector<std::string> carried{"events"};
    carried.insert(carried.end(), state.ledgers.begin(), state.ledgers.end());
    for (const std::string &table : carried) {
        if (std::optional<SQLite::Statement> rows = state.rowsOf(table)) {
            while (rows->executeStep()) {
                // The row is dropped at once: stepping alone may leave a long value's pages
                // unread, so its values are read too.
                RestoreRows::readRow(*rows);
            }
        }
    }
    return state;
}

LiveState LiveState::unreadable()
{
    LiveState state;
    state.isUnreadable = true;
    return state;
}

// Only the table name is quoted; `columns` and `clauses` enter the SQL as they are. A `?` in them
// is left for the caller to bind. The statement must be gone before `close`, since it works on
// this connection.
std::optional<SQLite::Statement> LiveState::rowsOf(const std::string &table, const char *columns,
                                                   const char *clauses) const
{
    if (_connection == nullptr || !BackupFiles::hasTable(*_connection, table.c_str())) {
        return std::nullopt;
    }
    std::string sql = std::string("SELECT ") + columns + " FROM " + RestoreRows::quoted(table);
    if (clauses != nullptr) {
        sql += std::string(" ") + clauses;
    }
    return std::optional<SQLite::Statement>(std::in_place, *_connection, sql);
}

bool LiveState::hasLedger(const std::string &table) const
{
    return std::find(ledgers.begin(), ledgers.end(), table) != ledgers.end();
}

void LiveState::close()
{
    // Cleared first so that `rowsOf` cannot reach a destroyed database. For a state made by
    // `read`, `_file` is empty and the caller's connection stays open.
    _connection = nullptr;
    _file.reset();
}

std::optional<QString> LiveState::identityValue(const std::string &column) const
{
    // The fallback goes column by column: a credentials row without this value still lets the
    // first own event answer.
    if (credentials) {
        if (std::optional<QString> value = RestoreRows::textIn(*credentials, column)) {
            return value;
        }
    }
    return _firstOwnEvent ? RestoreRows::textIn(*_firstOwnEvent, column) : std::nullopt;
}

std::optional<QString> LiveState::organizationId() const
{
    return identityValue("organization_id");
}

std::optional<QString> LiveState::registerId() const
{
    return identityValue("register_id");
}

std::optional<QString> LiveState::receiptPrefix() const
{
    // No event is asked here; `reconcile` turns to the target's own prefix when this is empty.
    return credentials ? RestoreRows::textIn(*credentials, "receipt_prefix") : std::nullopt;
}
