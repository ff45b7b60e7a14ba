#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>
#include <vector>

// Every row of a query as one text, its columns each followed by "|" and NULL written as "∅", for
// tests that compare what two files hold.
inline std::vector<std::string> rowsOf(SQLite::Database &connection, const std::string &sql)
{
    SQLite::Statement query(connection, sql);
    std::vector<std::string> rows;
    while (query.executeStep()) {
        std::string row;
        for (int column = 0; column < query.getColumnCount(); ++column) {
            row += query.getColumn(column).isNull() ? "∅" : query.getColumn(column).getString();
            row += "|";
        }
        rows.push_back(row);
    }
    return rows;
}
