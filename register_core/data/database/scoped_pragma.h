#pragma once

#include <optional>
#include <string>

namespace SQLite {
class Database;
}

// Sets a connection setting (a PRAGMA with a value) for the length of a scope and puts the
// connection's own value back afterwards. Restoring is best effort: a setting that stays changed
// costs speed or memory, never data.
class ScopedPragma final
{
public:
    ScopedPragma(SQLite::Database &connection, std::string name, const std::string &value);
    ~ScopedPragma();

    ScopedPragma(const ScopedPragma &) = delete;
    ScopedPragma &operator=(const ScopedPragma &) = delete;

private:
    SQLite::Database &_connection;
    std::string _name;
    std::string _previous;
};

// Most of a bulk index build is SQLite sorting the index's rows; it sorts runs of them in helper
// threads and merges them, but only when the runs go to temporary files. For the length of a scope
// begun outside any transaction, temporary storage is on files (the operating system's cache still
// holds them) and up to four helpers sort. Changing the temporary storage drops every temporary
// table, trigger and view of the connection, so a connection that holds one keeps its storage, as
// does one inside a transaction or beside a statement still reading (where it cannot change): the
// build then sorts on the calling thread.
class IndexSortThreads final
{
public:
    explicit IndexSortThreads(SQLite::Database &connection);

private:
    std::optional<ScopedPragma> _temporaryFiles;
    std::optional<ScopedPragma> _threads;
};

// A bulk index build writes every page of the new indexes, and in write-ahead mode each is written
// twice: to the log, and again into the file when the log is copied back. For the length of a scope
// begun outside any transaction on a file in write-ahead mode, the file keeps a rollback journal
// instead, which saves only the few existing pages the build changes, never the new ones; a build
// cut short is still undone whole. Write-ahead mode comes back at the end of the scope, or at the
// next open if the program stops before. While a statement of the connection is still reading, the
// log cannot be left, and the build writes through it as before.
class IndexPagesWrittenOnce final
{
public:
    explicit IndexPagesWrittenOnce(SQLite::Database &connection);

private:
    std::optional<ScopedPragma> _journal;
};
