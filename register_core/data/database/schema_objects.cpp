/*
 * Sets up one trigger-kept summary table inside a savepoint, so a failure in any step undoes them
 * all.
 */
#include "data/database/schema_objects.h"

#include "data/database/scoped_savepoint.h"

void migrateTriggerKeptSummary(SQLite::Database &connection, const TriggerKeptSummary &summary)
{
    ScopedSavepoint savepoint(connection, summary.table);
    const bool wasThere = connection.tableExists(summary.table);
    // Both checks come before the creating statements, which would make either look present.
    const bool triggersWereThere = schemaTriggerExists(connection, summary.insertTrigger);
    connection.exec(summary.create);
    summary.createTriggers(connection);
    if (!wasThere || !triggersWereThere) {
        connection.exec("DELETE FROM " + summary.table);
        summary.fill(connection);
    }
    savepoint.release();
}
