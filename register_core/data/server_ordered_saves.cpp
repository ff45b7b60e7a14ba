#include "data/server_ordered_saves.h"

#include "data/sql_values.h"
#include "domain/events/event.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

bool supersededByUnsentSave(SQLite::Database &connection, const Event &event, const char *idPath,
                            const QString &definitionId)
{
    // The `events` table holds this register's own events only; a refused one never reaches the
    // log, so it supersedes nothing.
    SQLite::Statement newer(connection,
                            "SELECT 1 FROM events WHERE type = ? AND sent = 0 AND failed = 0 AND id <> ?"
                            " AND json_extract(payload, ?) = ?"
                            " AND (register_id <> ? OR sequence > ?) LIMIT 1");
    newer.bind(1, utf8(eventTypeKey(event.type())));
    newer.bind(2, utf8(event.id()));
    newer.bind(3, idPath);
    newer.bind(4, utf8(definitionId));
    newer.bind(5, utf8(event.registerId()));
    newer.bind(6, static_cast<int64_t>(event.sequence()));
    return newer.executeStep();
}
