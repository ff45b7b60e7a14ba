#include "scoped_pragma.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

ScopedPragma::ScopedPragma(SQLite::Database &connection, std::string name, const std::string &value)
    : _connection(connection)
    , _name(std::move(name))
    , _previous(connection.execAndGet("PRAGMA " + _name).getString())
{
    _connection.exec("PRAGMA " + _name + " = " + value);
}

ScopedPragma::~ScopedPragma()
{
    try {
        _connection.exec("PRAGMA " + _name + " = " + _previous);
    } catch (...) {
        // The scope's value stays until the connection closes.
    }
}

IndexSortThreads::IndexSortThreads(SQLite::Database &connection)
{
    if (sqlite3_get_autocommit(connection.getHandle()) != 0
        && connection.execAndGet("SELECT count(*) FROM temp.sqlite_master").getInt64() == 0) {
        try {
            _temporaryFiles.emplace(connection, "temp_store", "FILE");
        } catch (const SQLite::Exception &) {
            // A statement of the caller still reading holds a transaction open: this thread sorts.
            return;
        }
        _threads.emplace(connection, "threads", "4");
    }
}

IndexPagesWrittenOnce::IndexPagesWrittenOnce(SQLite::Database &connection)
{
    if (sqlite3_get_autocommit(connection.getHandle()) != 0
        && connection.execAndGet("PRAGMA journal_mode").getString() == "wal") {
        try {
            _journal.emplace(connection, "journal_mode", "DELETE");
        } catch (const SQLite::Exception &) {
            // A statement of the caller still reading holds the log open: the build writes through it.
        }
    }
}
