#pragma once

#include <QtGlobal>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

// The first column of the first row of a query, for tests that check what a store wrote.
inline qint64 scalar(SQLite::Database &db, const std::string &sql)
{
    SQLite::Statement query(db, sql);
    query.executeStep();
    return query.getColumn(0).getInt64();
}
