/*
 * Keeps the wait for the server as a single row, id 1, and renumbers the events drawn past the
 * margin when the wait ends. Beginning a wait writes the row; settling reads it, moves the events
 * and the counter together inside a savepoint, and deletes it. Clearing drops the row and leaves
 * the numbers alone.
 */
#include "data/events/sequence_margin.h"

#include "data/database/scoped_savepoint.h"
#include "data/sql_values.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace SequenceMargin {

void begin(SQLite::Database &connection, qint64 lastKnown, qint64 marginEnd)
{
    // Row 1 is replaced, so a second begin overwrites the wait before it.
    SQLite::Statement hold(
        connection, "INSERT OR REPLACE INTO sequence_margin (id, last_known, margin_end) VALUES (1, ?, ?)");
    hold.bind(1, static_cast<int64_t>(lastKnown));
    hold.bind(2, static_cast<int64_t>(marginEnd));
    hold.exec();
}

void clear(SQLite::Database &connection)
{
    if (connection.tableExists("sequence_margin")) {
        connection.exec("DELETE FROM sequence_margin");
    }
}

std::optional<Waiting> waiting(SQLite::Database &connection)
{
    if (!connection.tableExists("sequence_margin")) {
        return std::nullopt;
    }
    SQLite::Statement margin(connection, "SELECT last_known, margin_end FROM sequence_margin WHERE id = 1");
    if (!margin.executeStep()) {
        return std::nullopt;
    }
    return Waiting{margin.getColumn(0).getInt64(), margin.getColumn(1).getInt64()};
}

bool awaitsServer(SQLite::Database &connection)
{
    // Prepared without looking for the table first, so here, unlike in waiting, the table must
    // already exist.
    SQLite::Statement waiting(connection, "SELECT 1 FROM sequence_margin WHERE id = 1");
    return waiting.executeStep();
}

void settle(SQLite::Database &connection, const QString &registerId, std::optional<qint64> serverLast)
{
    const std::optional<Waiting> margin = waiting(connection);
    if (!margin) {
        return;
    }
    const qint64 lastKnown = margin->lastKnown;
    const qint64 marginEnd = margin->marginEnd;
    ScopedSavepoint savepoint(connection, "settle_numbering");
    // With lastKnown 100, marginEnd 1100 and the server at 120, base is 120 and the shift -980.
    // Without the server's word base equals marginEnd, so no number moves and just the row goes.
    const qint64 base = serverLast ? std::max(*serverLast, lastKnown) : marginEnd;
    SQLite::Statement gone(connection, "SELECT 1 FROM events WHERE register_id = ? AND sequence > ?"
                                       " AND sent = 1 LIMIT 1");
    gone.bind(1, utf8(registerId));
    gone.bind(2, static_cast<int64_t>(marginEnd));
    const bool anySent = gone.executeStep();
    // Ends the read of events before the updates below rewrite that table.
    gone.reset();
    if (base != marginEnd && !anySent) {
        // The first number drawn past the margin becomes the one right after `base`: down when the
        // margin was wider than needed, up when the server holds numbers beyond it.
        const auto shift = static_cast<int64_t>(base - marginEnd);
        // Through negative numbers: a number is never held by two events, not even half-way.
        SQLite::Statement away(
            connection, "UPDATE events SET sequence = -sequence WHERE register_id = ? AND sequence > ?");
        away.bind(1, utf8(registerId));
        away.bind(2, static_cast<int64_t>(marginEnd));
        away.exec();
        // Finds the events of the step above by their negative sign: -1101 with a shift of -980
        // becomes 1101 - 980 = 121.
        SQLite::Statement back(
            connection, "UPDATE events SET sequence = -sequence + ? WHERE register_id = ? AND sequence < 0");
        back.bind(1, shift);
        back.bind(2, utf8(registerId));
        back.exec();
        // The counter moves by the same shift as the events, and max keeps it from falling below
        // base, whose numbers are taken.
        SQLite::Statement counter(connection,
                                  "UPDATE sequence_counter SET value = max(value + ?, ?) WHERE id = 1");
        counter.bind(1, shift);
        counter.bind(2, static_cast<int64_t>(base));
        counter.exec();
    }
    connection.exec("DELETE FROM sequence_margin");
    savepoint.release();
}

} // namespace SequenceMargin
