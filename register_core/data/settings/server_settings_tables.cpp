/*
 * Prepares the places in the local database for values the server hands out, and writes the branch
 * address into the shared settings row.
 */
#include "server_settings_tables.h"

#include "data/database/app_database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

void saveBranchAddress(AppDatabase &database, const std::string &address)
{
    SQLite::Database &db = database.connection();
    AppDatabase::migrateAddColumnIfMissing(db, "business_settings", "branch_address", "TEXT");
    // An UPDATE that matches no row changes nothing and reports no error, so the row is made
    // first; an existing one keeps its values.
    db.exec("INSERT OR IGNORE INTO business_settings (id) VALUES (1)");
    SQLite::Statement update(db, "UPDATE business_settings SET branch_address = ? WHERE id = 1");
    update.bind(1, address);
    update.exec();
}

void ensureInvoicingSettingsTable(AppDatabase &database)
{
    database.connection().exec(
        "CREATE TABLE IF NOT EXISTS invoicing_settings (id INTEGER PRIMARY KEY CHECK (id = 1), "
        "enabled INTEGER NOT NULL DEFAULT 0, ticket_legend TEXT, fetched_at TEXT)");
}
