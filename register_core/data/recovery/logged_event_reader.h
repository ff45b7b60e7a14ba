#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "domain/events/event.h"

#include <QString>

#include <SQLiteCpp/Statement.h>
#include <variant>

namespace SQLite {
class Column;
class Database;
} // namespace SQLite

// One event of a register's log with what deriving its ledgers needs, and its place in the log.
struct LoggedEvent
{
    QString id;
    EventType type = EventType::saleRecorded;
    Timestamp occurredAt;
    Json payload;
    qint64 sequence = 0;
    qint64 rowId = 0;
};

// Walks the events table once, by sequence, reading each row straight into a LoggedEvent: no row
// is copied whole on the way. A row reads as the restore's own reader would read it.
class LoggedEventReader final
{
public:
    explicit LoggedEventReader(SQLite::Database &connection);

    // Moves to the next row; false past the last one.
    bool next();
    // The current row as an event, or why it does not read, named after its id ("<id>: <reason>").
    std::variant<LoggedEvent, QString> current() const;

    // A stored payload as the log's readers take it: valid UTF-8 parses from the bytes as they are,
    // anything else goes through QString first, which stands in replacement characters.
    static Json payloadOf(const SQLite::Column &column);

private:
    mutable SQLite::Statement _rows;
};
