/*
 * Prepares the departments table at start and reads or writes margins in it directly, without
 * going through events. `ensureDepartmentCatalog` builds the table and then feeds the rows of the
 * older margin table through `upsertDepartmentMarginByName`, the same path a later margin change
 * takes. Rows are matched by the folded name kept in `normalized_name`, so that column has to be
 * written with `foldText` wherever a department is stored.
 */
#include "department_catalog.h"

#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/sql_values.h"
#include "domain/base/clock.h"
#include "domain/base/text_fold.h"
#include "domain/base/ulid.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <utility>
#include <vector>

namespace {

const char *const createDepartments = R"sql(
CREATE TABLE IF NOT EXISTS departments (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    normalized_name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    updated_at TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT 'register'
))sql";

// Reads the old rows to the end before writing. When two of them fold to one name, the one read
// later wins: "Lácteos" at 30 followed by "lacteos" at 25 leaves one department at 25.
void moveLegacyMargins(SQLite::Database &connection, const Clock &clock, UlidGenerator &ids)
{
    if (!connection.tableExists("department_margin")) {
        return;
    }
    std::vector<std::pair<QString, qint64>> legacy;
    SQLite::Statement rows(connection, "SELECT department, percent FROM department_margin");
    while (rows.executeStep()) {
        legacy.emplace_back(textOf(rows.getColumn("department")).trimmed(),
                            rows.getColumn("percent").getInt64());
    }
    if (legacy.empty()) {
        return;
    }
    // The copies and the emptying share one savepoint. Old rows left behind after a copy would be
    // applied again at the next start, over margins changed since.
    ScopedSavepoint savepoint(connection, "department_legacy");
    for (const auto &[name, percent] : legacy) {
        if (!name.isEmpty()) {
            upsertDepartmentMarginByName(connection, name, percent, clock, ids);
        }
    }
    connection.exec("DELETE FROM department_margin");
    savepoint.release();
}

} // namespace

void ensureDepartmentCatalog(SQLite::Database &connection, const Clock &clock, UlidGenerator &ids)
{
    connection.exec(createDepartments);
    connection.exec("CREATE INDEX IF NOT EXISTS idx_departments_name ON departments (normalized_name)");
    // `createDepartments` has no margin column, so a new table gets it here just as an older one
    // does. It must exist before the old margins are moved, since they are written to it.
    AppDatabase::migrateAddColumnIfMissing(connection, "departments", "margin_percent", "INTEGER");
    moveLegacyMargins(connection, clock, ids);
}

void upsertDepartmentMarginByName(SQLite::Database &connection, const QString &name,
                                  std::optional<qint64> marginPercent, const Clock &clock, UlidGenerator &ids)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    const QString folded = foldText(trimmed);
    SQLite::Statement find(
        connection, "SELECT id FROM departments WHERE normalized_name = ? ORDER BY active DESC LIMIT 1");
    find.bind(1, utf8(folded));
    if (find.executeStep()) {
        // Only the margin changes: a deleted department found here stays deleted, and `updated_at`
        // keeps its value.
        SQLite::Statement update(connection, "UPDATE departments SET margin_percent = ? WHERE id = ?");
        bindOptional(update, 1, marginPercent);
        update.bind(2, find.getColumn("id").getString());
        update.exec();
        return;
    }
    // Without a margin there is nothing to store, so no department is created for the name alone.
    if (!marginPercent) {
        return;
    }
    SQLite::Statement insert(connection,
                             "INSERT INTO departments (id, name, normalized_name, active, updated_at,"
                             " source, margin_percent) VALUES (?, ?, ?, 1, ?, 'register', ?)");
    insert.bind(1, utf8(ids.next()));
    insert.bind(2, utf8(trimmed));
    insert.bind(3, utf8(folded));
    insert.bind(4, utf8(clock.now().toIso()));
    bindOptional(insert, 5, marginPercent);
    insert.exec();
}

DepartmentMargins readDepartmentMarginsFrom(SQLite::Database &connection)
{
    SQLite::Statement query(connection,
                            "SELECT name, margin_percent FROM departments"
                            " WHERE active = 1 AND margin_percent IS NOT NULL ORDER BY normalized_name");
    DepartmentMargins margins;
    while (query.executeStep()) {
        margins.emplace_back(textOf(query.getColumn("name")), query.getColumn("margin_percent").getInt());
    }
    return margins;
}
