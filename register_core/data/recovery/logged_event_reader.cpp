/*
 * Steps through the events table and turns each row into a LoggedEvent or a text saying why it
 * cannot be read. next() must have returned true before current() is called, since current() reads
 * the row the statement stands on. SQLite lets a column hold values of differing types, so the
 * helpers settle which ones are accepted before anything is converted. Failures while converting
 * are caught per row, which leaves it to the caller whether to go on.
 */
#include "logged_event_reader.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string_view>

namespace {

// These are positions in the constructor's SELECT, so both must change together.
enum LoggedColumn {
    loggedRowIdColumn,
    loggedIdColumn,
    loggedTypeColumn,
    loggedSequenceColumn,
    loggedOccurredAtColumn,
    loggedPayloadColumn,
    loggedFirstIdentityColumn
};

// In the order of the SELECT's last columns: index 2 added to loggedFirstIdentityColumn (6) gives
// column 8, register_id.
constexpr const char *loggedIdentityColumns[] = {"organization_id", "branch_id", "register_id", "user_id",
                                                 "source"};

// Text is text, and an integer stands for its digits; anything else counts as missing.
bool loggedColumnHoldsText(const SQLite::Column &column)
{
    return column.getType() == SQLITE_TEXT || column.getType() == SQLITE_INTEGER;
}

// Real numbers, blobs and nulls give nullopt. The byte count is passed along with the text so that
// an embedded zero byte does not cut it short.
std::optional<QString> loggedColumnText(const SQLite::Column &column)
{
    if (column.getType() == SQLITE_TEXT) {
        return QString::fromUtf8(column.getText(), column.getBytes());
    }
    if (column.getType() == SQLITE_INTEGER) {
        return QString::number(column.getInt64());
    }
    return std::nullopt;
}

QString requiredLoggedText(const SQLite::Column &column, const char *name)
{
    std::optional<QString> text = loggedColumnText(column);
    if (!text) {
        throw std::runtime_error(std::string("falta ") + name);
    }
    return *text;
}

// A real number loses its fraction, so 7.9 reads as 7. Text must be a whole number throughout:
// "12" gives 12, "12a" gives nullopt.
std::optional<qint64> loggedColumnInteger(const SQLite::Column &column)
{
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return column.getInt64();
    case SQLITE_FLOAT:
        return static_cast<qint64>(column.getDouble());
    case SQLITE_TEXT: {
        bool ok = false;
        const qint64 number = QString::fromUtf8(column.getText(), column.getBytes()).toLongLong(&ok);
        return ok ? std::optional(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// rowid settles the order of events that share a sequence, which keeps the walk repeatable.
LoggedEventReader::LoggedEventReader(SQLite::Database &connection)
    : _rows(connection, "SELECT rowid, id, type, sequence, occurred_at, payload, organization_id, branch_id,"
                        " register_id, user_id, source FROM events ORDER BY sequence, rowid")
{
}

bool LoggedEventReader::next()
{
    return _rows.executeStep();
}

std::variant<LoggedEvent, QString> LoggedEventReader::current() const
{
    // Read before the try block so that the handler can still name the row.
    const std::optional<QString> id = loggedColumnText(_rows.getColumn(loggedIdColumn));
    try {
        const std::optional<qint64> sequence = loggedColumnInteger(_rows.getColumn(loggedSequenceColumn));
        if (!id || !sequence) {
            throw std::runtime_error("falta el id o la secuencia");
        }
        LoggedEvent event;
        event.payload = payloadOf(_rows.getColumn(loggedPayloadColumn));
        if (!event.payload.is_object()) {
            throw std::runtime_error("el contenido no es un objeto");
        }
        // The identity columns are only checked, not copied: LoggedEvent has no place for them,
        // but a row lacking one is still refused.
        for (int index = 0; index < static_cast<int>(std::size(loggedIdentityColumns)); ++index) {
            if (!loggedColumnHoldsText(_rows.getColumn(loggedFirstIdentityColumn + index))) {
                throw std::runtime_error(std::string("falta ") + loggedIdentityColumns[index]);
            }
        }
        event.type = eventTypeFromKey(requiredLoggedText(_rows.getColumn(loggedTypeColumn), "type"));
        event.occurredAt =
            Timestamp::parseIso(requiredLoggedText(_rows.getColumn(loggedOccurredAtColumn), "occurred_at"));
        event.id = *id;
        event.sequence = *sequence;
        event.rowId = _rows.getColumn(loggedRowIdColumn).getInt64();
        return event;
    } catch (const std::exception &error) {
        return QStringLiteral("%1: %2").arg(id.value_or(QStringLiteral("(sin id)")),
                                            QString::fromUtf8(error.what()));
    }
}

// Parsing the bytes directly avoids a conversion for well-formed text. A failed parse falls
// through to the slower path, whose exception is the one that reaches the caller.
Json LoggedEventReader::payloadOf(const SQLite::Column &column)
{
    if (column.getType() == SQLITE_TEXT) {
        try {
            return parseJson(std::string_view(column.getText(), static_cast<std::size_t>(column.getBytes())));
        } catch (const std::exception &) {
            // Read again below, where the failure is the one every other reader reports.
        }
    }
    // An integer column arrives here as its digits and parses as a number, which current() then
    // refuses as not an object. A null column throws for the missing payload.
    return parseJson(requiredLoggedText(column, "payload").toStdString());
}
