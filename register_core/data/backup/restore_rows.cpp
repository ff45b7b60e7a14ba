/*
 * Copies whole rows between SQLite tables whose columns are known only at run time. A row is read
 * into a list of names and values, and RowInserter matches those names against the columns the
 * target table really has before it prepares its statement. Values are bound as parameters, but
 * table and column names cannot be, so they pass through quoted before they enter the SQL text.
 * The same reading code serves damaged files, where a failure becomes an empty optional instead of
 * an exception.
 */
#include "data/backup/restore_rows.h"

#include "data/backup/backup_files.h"

#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace RestoreRows {

// Compares against ASCII ranges, so the locale has no say and a letter such as ñ is refused.
// "cash_2" passes; "2cash", "a-b" and the empty name do not. A double quote never passes, which is
// why quoted needs no escaping.
bool isPlainName(const std::string &name)
{
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) {
        return false;
    }
    for (const char c : name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain) {
            return false;
        }
    }
    return true;
}

std::string quoted(const std::string &name)
{
    if (!isPlainName(name)) {
        // The message carries at most the first 60 characters, since the name comes from a file
        // and may be of any length.
        throw BackupException(
            BackupFailure::damaged,
            QStringLiteral("El respaldo nombra una tabla o columna que no se puede usar: %1")
                .arg(QString::fromStdString(name).left(60)));
    }
    return '"' + name + '"';
}

// The statement must be standing on a row. Values are copied out, so the result stays valid after
// the next step.
SqlRow readRow(SQLite::Statement &row)
{
    SqlRow values;
    const int count = row.getColumnCount();
    values.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        const SQLite::Column column = row.getColumn(index);
        SqlValue value;
        // SQLite keeps a type per value, not per column, so the same column may give an integer in
        // one row and text in the next.
        switch (column.getType()) {
        case SQLITE_INTEGER:
            value = static_cast<std::int64_t>(column.getInt64());
            break;
        case SQLITE_FLOAT:
            value = column.getDouble();
            break;
        case SQLITE_TEXT:
            value = column.getString();
            break;
        case SQLITE_BLOB:
            // The length is passed explicitly, so zero bytes inside the blob are kept.
            value = QByteArray(static_cast<const char *>(column.getBlob()), column.getBytes());
            break;
        // A stored NULL leaves the value as monostate, which bind turns back into NULL.
        default:
            break;
        }
        values.emplace_back(row.getColumnName(index), std::move(value));
    }
    return values;
}

// Writes the value back with the type it was read with. Parameter indexes start at 1.
void bind(SQLite::Statement &statement, int index, const SqlValue &value)
{
    if (const auto *integer = std::get_if<std::int64_t>(&value)) {
        statement.bind(index, static_cast<int64_t>(*integer));
    } else if (const auto *real = std::get_if<double>(&value)) {
        statement.bind(index, *real);
    } else if (const auto *text = std::get_if<std::string>(&value)) {
        statement.bind(index, *text);
    } else if (const auto *blob = std::get_if<QByteArray>(&value)) {
        statement.bind(index, blob->constData(), static_cast<int>(blob->size()));
    } else {
        // NULL has to be bound explicitly: resetting a statement keeps its old bindings, so
        // skipping this would insert the previous row's value again.
        statement.bind(index);
    }
}

// Names must match exactly, including case. A null pointer means the row has no such column, while
// a stored NULL gives a pointer to an empty value. The pointer is into the row and lives no longer
// than it.
const SqlValue *find(const SqlRow &row, const std::string &column)
{
    for (const auto &[name, value] : row) {
        if (name == column) {
            return &value;
        }
    }
    return nullptr;
}

// An integer is given as its digits, so 42 reads as "42". A missing column, NULL, a real or a blob
// gives nothing.
std::optional<QString> textIn(const SqlRow &row, const std::string &column)
{
    const SqlValue *value = find(row, column);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto *text = std::get_if<std::string>(value)) {
        return QString::fromStdString(*text);
    }
    if (const auto *integer = std::get_if<std::int64_t>(value)) {
        return QString::number(*integer);
    }
    return std::nullopt;
}

// A real loses its fraction, so 12.5 gives 12, but text must be a whole number in full: "12" gives
// 12, while "12.5" and "12a" give nothing.
std::optional<std::int64_t> integerIn(const SqlRow &row, const std::string &column)
{
    const SqlValue *value = find(row, column);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto *integer = std::get_if<std::int64_t>(value)) {
        return *integer;
    }
    if (const auto *real = std::get_if<double>(value)) {
        return static_cast<std::int64_t>(*real);
    }
    if (const auto *text = std::get_if<std::string>(value)) {
        bool ok = false;
        const qint64 number = QString::fromStdString(*text).toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(number) : std::nullopt;
    }
    return std::nullopt;
}

std::set<std::string> columnsOf(SQLite::Database &connection, const std::string &table)
{
    std::set<std::string> columns;
    SQLite::Statement info(connection, "PRAGMA table_info(" + quoted(table) + ")");
    while (info.executeStep()) {
        columns.insert(info.getColumn(1).getString());
    }
    return columns;
}

// Needs no step first: the names are known once the query is prepared, so this works for an empty
// table too. The result can serve as the layout of a RowInserter.
std::vector<std::string> columnNamesOf(SQLite::Statement &query)
{
    std::vector<std::string> names;
    const int count = query.getColumnCount();
    names.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        names.emplace_back(query.getColumnName(index));
    }
    return names;
}

namespace {

// With ignore, a row that clashes with a unique key is skipped and the stored one stays; with
// replace, the stored one is deleted first; with a plain INSERT, the clash reaches the caller as
// an exception.
const char *verbOf(OnConflict onConflict)
{
    return onConflict == OnConflict::replace  ? "INSERT OR REPLACE"
           : onConflict == OnConflict::ignore ? "INSERT OR IGNORE"
                                              : "INSERT";
}

std::vector<std::string> layoutOf(const SqlRow &row)
{
    std::vector<std::string> names;
    names.reserve(row.size());
    for (const auto &column : row) {
        names.push_back(column.first);
    }
    return names;
}

} // namespace

// For a layout of id, colour, total and a table without colour, _kept becomes 0 and 2 and the
// statement names id and total with two marks. Table columns absent from the layout take their
// defaults. At least one name must match, or the column list is empty and preparing the statement
// throws.
RowInserter::RowInserter(SQLite::Database &connection, const std::string &table,
                         const std::vector<std::string> &layout, OnConflict onConflict)
{
    const std::set<std::string> columns = columnsOf(connection, table);
    std::string names;
    std::string marks;
    for (std::size_t index = 0; index < layout.size(); ++index) {
        // Checked before quoting, so an unusable name that the table lacks is dropped without an
        // exception.
        if (!columns.contains(layout[index])) {
            continue;
        }
        names += (_kept.empty() ? "" : ", ") + quoted(layout[index]);
        marks += _kept.empty() ? "?" : ", ?";
        _kept.push_back(index);
    }
    _insert = std::make_unique<SQLite::Statement>(connection, std::string(verbOf(onConflict)) + " INTO "
                                                                  + quoted(table) + " (" + names
                                                                  + ") VALUES (" + marks + ")");
}

RowInserter::~RowInserter() = default;

// Values are taken by position, not by name: with _kept holding 0 and 2, parameter 1 gets the
// row's first value and parameter 2 its third. A row too short for a kept position throws.
void RowInserter::insert(const SqlRow &row)
{
    // Also after a failed row: the statement is ready again.
    _insert->reset();
    for (std::size_t index = 0; index < _kept.size(); ++index) {
        bind(*_insert, static_cast<int>(index) + 1, row.at(_kept[index]).second);
    }
    _insert->exec();
}

// Looks up the columns and prepares a statement on every call; for many rows of one layout, keep a
// RowInserter instead.
void insertRow(SQLite::Database &connection, const std::string &table, const SqlRow &row,
               OnConflict onConflict)
{
    RowInserter(connection, table, layoutOf(row), onConflict).insert(row);
}

// The delete and the insert are separate statements. The caller needs a transaction around them if
// a failed insert must not leave the table empty.
void replaceSingleRow(SQLite::Database &connection, const std::string &table, const SqlRow &row)
{
    connection.exec("DELETE FROM " + quoted(table));
    insertRow(connection, table, row);
}

// Holds the whole table in memory. The query sets no order, so callers must not rely on one.
std::vector<SqlRow> readAll(SQLite::Database &connection, const std::string &table)
{
    std::vector<SqlRow> rows;
    SQLite::Statement query(connection, "SELECT * FROM " + quoted(table));
    while (query.executeStep()) {
        rows.push_back(readRow(query));
    }
    return rows;
}

} // namespace RestoreRows

// An existing table without rows gives an empty list, which callers can tell apart from nothing at
// all.
std::optional<std::vector<SqlRow>> readTableFromDamaged(const QString &path, const std::string &table)
{
    if (!QFileInfo::exists(path) || !RestoreRows::isPlainName(table)) {
        return std::nullopt;
    }
    try {
        SQLite::Database database(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        if (!BackupFiles::hasTable(database, table.c_str())) {
            return std::nullopt;
        }
        return RestoreRows::readAll(database, table);
    } catch (const std::exception &) {
        // Rows read before the failure are discarded too, so the caller gets the complete table or
        // nothing.
        return std::nullopt;
    }
}
