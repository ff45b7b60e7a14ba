#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// One stored value as SQLite holds it: null, integer, real, text or blob.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, QByteArray>;
// A row as read from a table: column name to value, in column order.
using SqlRow = std::vector<std::pair<std::string, SqlValue>>;

// Reading, writing and naming whole rows of tables whose shape a file decides, not this build.
namespace RestoreRows {

// Only a name of letters, digits and underscores, not starting with a digit, is ever put into a
// statement: a file may name its tables as it likes.
bool isPlainName(const std::string &name);
// The name in double quotes; throws BackupException(damaged) when it is not plain.
std::string quoted(const std::string &name);

SqlRow readRow(SQLite::Statement &row);
void bind(SQLite::Statement &statement, int index, const SqlValue &value);
const SqlValue *find(const SqlRow &row, const std::string &column);
std::optional<QString> textIn(const SqlRow &row, const std::string &column);
std::optional<std::int64_t> integerIn(const SqlRow &row, const std::string &column);

std::set<std::string> columnsOf(SQLite::Database &connection, const std::string &table);
// The names of a query's result columns, in order.
std::vector<std::string> columnNamesOf(SQLite::Statement &query);
enum class OnConflict { fail, ignore, replace };

// Rows of one layout go into `table` through one statement prepared once; the columns the table
// lacks are dropped.
class RowInserter final
{
public:
    RowInserter(SQLite::Database &connection, const std::string &table,
                const std::vector<std::string> &layout, OnConflict onConflict = OnConflict::fail);
    ~RowInserter();
    RowInserter(const RowInserter &) = delete;
    RowInserter &operator=(const RowInserter &) = delete;

    // `row` holds the layout's columns in its order.
    void insert(const SqlRow &row);

private:
    std::vector<std::size_t> _kept;
    std::unique_ptr<SQLite::Statement> _insert;
};

// Inserts the row's values for the columns the table has; columns it lacks are dropped.
void insertRow(SQLite::Database &connection, const std::string &table, const SqlRow &row,
               OnConflict onConflict = OnConflict::fail);
// The table ends up holding exactly this row.
void replaceSingleRow(SQLite::Database &connection, const std::string &table, const SqlRow &row);
std::vector<SqlRow> readAll(SQLite::Database &connection, const std::string &table);

} // namespace RestoreRows

// Every row of `table` in the database at `path`, opened read-only; none when the file or the
// table is missing or anything fails on the way. Never throws: it reads files that are broken.
std::optional<std::vector<SqlRow>> readTableFromDamaged(const QString &path, const std::string &table);
