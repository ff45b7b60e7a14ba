#include "data/backup/restore_live_state.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

LiveState LiveState::read(SQLite::Database &connection)
{
    LiveState state;
    if (BackupFiles::hasTable(connection, "events")) {
        state.events = RestoreRows::readAll(connection, "events");
    }
    if (BackupFiles::hasTable(connection, "sequence_counter")) {
        SQLite::Statement row(connection, "SELECT value FROM sequence_counter WHERE id = 1");
        if (row.executeStep() && !row.getColumn(0).isNull()) {
            state.sequence = row.getColumn(0).getInt64();
        }
    }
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
            state.ledgers.emplace_back(table, RestoreRows::readAll(connection, table));
        }
    }
    SQLite::Statement tables(connection,
                             "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND sql IS NOT NULL");
    while (tables.executeStep()) {
        state.schema.emplace_back(tables.getColumn(0).getString(), tables.getColumn(1).getString());
    }
    return state;
}

LiveState LiveState::unreadable()
{
    LiveState state;
    state.isUnreadable = true;
    return state;
}

std::optional<QString> LiveState::identityValue(const std::string &column) const
{
    if (credentials) {
        if (std::optional<QString> value = RestoreRows::textIn(*credentials, column)) {
            return value;
        }
    }
    for (const SqlRow &event : events) {
        if (RestoreRows::textIn(event, "source") == QStringLiteral("register")) {
            return RestoreRows::textIn(event, column);
        }
    }
    return std::nullopt;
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
    return credentials ? RestoreRows::textIn(*credentials, "receipt_prefix") : std::nullopt;
}

const std::vector<SqlRow> *LiveState::ledger(const std::string &table) const
{
    for (const auto &[name, rows] : ledgers) {
        if (name == table) {
            return &rows;
        }
    }
    return nullptr;
}
