/*
 * Builds the extra headers of a sync request from a fresh count of the unsent rows in the events
 * table. Nothing is cached, so each call reflects the outbox at that moment.
 */
#include "startup/sync_headers.h"

#include "data/database/app_database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

SyncHeaders syncRequestHeaders(AppDatabase &database, const std::optional<QString> &appVersion)
{
    SQLite::Statement counts(database.connection(),
                             "SELECT SUM(CASE WHEN failed = 0 THEN 1 ELSE 0 END) AS p, "
                             "SUM(CASE WHEN failed = 1 THEN 1 ELSE 0 END) AS f FROM events WHERE sent = 0");
    qint64 pending = 0;
    qint64 failed = 0;
    if (counts.executeStep()) {
        // SUM over no rows gives NULL, not 0, so an empty outbox takes this branch. Three unsent
        // rows, one of them failed, give pending 2 and failed 1.
        pending = counts.getColumn(0).isNull() ? 0 : counts.getColumn(0).getInt64();
        failed = counts.getColumn(1).isNull() ? 0 : counts.getColumn(1).getInt64();
    }
    SyncHeaders headers;
    if (appVersion) {
        headers.append({QByteArrayLiteral("X-Lumaro-Version"), appVersion->toUtf8()});
    }
    headers.append({QByteArrayLiteral("X-Lumaro-Platform"), QByteArrayLiteral("windows")});
    headers.append({QByteArrayLiteral("X-Lumaro-Pending"), QByteArray::number(pending)});
    headers.append({QByteArrayLiteral("X-Lumaro-Failed"), QByteArray::number(failed)});
    return headers;
}
