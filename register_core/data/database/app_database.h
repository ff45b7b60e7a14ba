#pragma once

#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

class StatementCache;
class WalCheckpoints;

// The register's single SQLite connection, opened with the core schema in place. Repositories
// borrow `connection()`; only the owner of this object closes it.
class AppDatabase final
{
public:
    // Opens (creating when missing, readable by the owner only) the file at `path` and migrates
    // it. Throws DatabaseError when the file cannot be opened or brought to the current shape.
    static AppDatabase open(const QString &path);
    // A throw-away database in memory with the core schema.
    static AppDatabase inMemory();

    AppDatabase(AppDatabase &&) noexcept;
    AppDatabase &operator=(AppDatabase &&) noexcept;
    ~AppDatabase();

    // Finalizes the kept statements, brings the summaries up to date, then closes the connection.
    void close();
    // The same for a file about to be deleted: nobody reads its summaries, so none are written.
    void discard();
    bool isOpen() const { return _connection != nullptr; }
    SQLite::Database &connection();
    // A statement prepared once and kept until the connection closes, handed out reset and
    // unbound; callers reset it again when done. `sql` is one of the caller's constants.
    SQLite::Statement &prepared(const char *sql);
    // Where `prepared` keeps them, for helpers that prepare their own.
    StatementCache &statements();

    // Copies the write-ahead log back into the file when a commit left it long (see WalCheckpoints):
    // for the work that follows a recording, never inside a sale's own commit.
    void checkpointIfDue();

    // The core schema step. Idempotent: it runs at every open, and the backup and recovery code
    // runs it on connections of its own to bring old files to the current shape.
    static void migrate(SQLite::Database &connection);
    // Adds `column` to `table` unless PRAGMA table_info already lists it. Table, column and
    // definition are the schema's own constants, never input.
    static void migrateAddColumnIfMissing(SQLite::Database &connection, std::string_view table,
                                          std::string_view column, std::string_view definition);

private:
    explicit AppDatabase(std::unique_ptr<SQLite::Database> connection);

    // Declared before the connection, so it is gone before the hook it installed could be called.
    std::unique_ptr<WalCheckpoints> _checkpoints;
    std::unique_ptr<SQLite::Database> _connection;
    // Declared after the connection, so they are finalized before it closes: a statement still
    // alive would keep SQLite from closing the file.
    std::unique_ptr<StatementCache> _prepared;
};
