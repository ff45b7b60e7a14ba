#include "cashier_schema.h"

#include "data/database/app_database.h"
#include "data/pin/pin_hasher.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

struct ColumnDefinition
{
    const char *name;
    const char *definition;
};

// In this order: an old file gains them one by one.
constexpr ColumnDefinition addedColumns[] = {
    {"role", "TEXT NOT NULL DEFAULT 'cashier'"},
    {"permissions", "TEXT NOT NULL DEFAULT ''"},
    {"locale", "TEXT"},
    {"pin_verifier", "TEXT"},
    {"must_change_pin", "INTEGER NOT NULL DEFAULT 0"},
    {"updated_at", "TEXT"},
    {"source", "TEXT NOT NULL DEFAULT 'register'"},
    {"pin_index", "TEXT"},
    {"pin_pending", "INTEGER NOT NULL DEFAULT 0"},
    {"person_number", "INTEGER"},
    {"branch_ids", "TEXT"},
    {"register_ids", "TEXT"},
    {"given_names", "TEXT"},
    {"surnames", "TEXT"},
    // Local changes not yet recorded as events; never sent. A failed publication leaves it above
    // zero so the change goes out at the next chance instead of being lost.
    {"publish_pending", "INTEGER NOT NULL DEFAULT 0"},
};

} // namespace

void migrateCashierSchema(SQLite::Database &database, const PinHasher &hasher)
{
    for (const ColumnDefinition &column : addedColumns) {
        AppDatabase::migrateAddColumnIfMissing(database, "cashiers", column.name, column.definition);
    }
    database.exec("CREATE INDEX IF NOT EXISTS idx_cashiers_pin_index ON cashiers (pin_index)");
    database.exec("CREATE TABLE IF NOT EXISTS cashier_pin_key (id INTEGER PRIMARY KEY CHECK (id = 1), key "
                  "BLOB NOT NULL)");

    SQLite::Statement existing(database, "SELECT 1 FROM cashier_pin_key WHERE id = 1");
    if (!existing.executeStep()) {
        const QByteArray key = hasher.newLocalKey();
        SQLite::Statement insert(database, "INSERT INTO cashier_pin_key (id, key) VALUES (1, ?)");
        insert.bind(1, key.constData(), static_cast<int>(key.size()));
        insert.exec();
    }
}
