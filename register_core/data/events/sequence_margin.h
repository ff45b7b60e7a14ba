#pragma once

#include <QString>

#include <optional>

namespace SQLite {
class Database;
}

// After a restore over a database that could not be read, the register numbers its new events past
// a safety margin, so that no number the lost database may have used is handed out again. Those
// numbers wait for the server's word on where this register's log stands there before they go up:
// then they are numbered again to follow right after it, and the server's log of the register keeps
// no hole that would later stop a rebuild from it.
namespace SequenceMargin {

struct Waiting
{
    qint64 lastKnown = 0;
    qint64 marginEnd = 0;
};

// Numbers up to `lastKnown` were seen; the counter now stands at `marginEnd`.
void begin(SQLite::Database &connection, qint64 lastKnown, qint64 marginEnd);
// Forgets a wait without touching any number (a database without the table has none).
void clear(SQLite::Database &connection);
// The margin still waiting for the server, if any; a database without the table has none.
std::optional<Waiting> waiting(SQLite::Database &connection);
// True while numbers drawn past the margin wait for the server; nothing goes up meanwhile.
bool awaitsServer(SQLite::Database &connection);
// Ends the wait with the server's last sequence of this register (none when the server did not
// say): the unsent events drawn past the margin then follow right after what the server and the
// restored log hold, and the counter with them. Without the server's word, or once any of them
// went up, the numbers stay as drawn.
void settle(SQLite::Database &connection, const QString &registerId, std::optional<qint64> serverLast);

} // namespace SequenceMargin
