/*
 * The constructor copies the CREATE statements of the tables' indexes out of sqlite_master and
 * drops those indexes; restore() runs the kept statements. No destructor rebuilds them, so a load
 * that succeeds has to call restore() itself, while the connection is still alive.
 */
#include "indexes_set_aside.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

IndexesSetAside::IndexesSetAside(SQLite::Database &connection, std::initializer_list<const char *> tables)
    : _connection(connection)
{
    std::vector<std::string> names;
    SQLite::Statement query(connection, "SELECT name, sql FROM sqlite_master WHERE type = 'index'"
                                        " AND tbl_name = ? AND sql IS NOT NULL"
                                        " AND upper(sql) NOT LIKE 'CREATE UNIQUE%' ORDER BY name");
    for (const char *table : tables) {
        query.reset();
        query.bind(1, table);
        while (query.executeStep()) {
            names.push_back(query.getColumn(0).getString());
            _creates.push_back(query.getColumn(1).getString());
        }
    }
    // SQLite refuses DROP INDEX while a statement is still reading, so the names are gathered
    // first and the query is reset.
    query.reset();
    for (const std::string &name : names) {
        // The name comes from the schema itself, quoted as an identifier.
        std::string quoted = "\"";
        for (const char character : name) {
            quoted += character == '"' ? std::string("\"\"") : std::string(1, character);
        }
        connection.exec("DROP INDEX " + quoted + "\"");
    }
}

void IndexesSetAside::restore()
{
    for (const std::string &create : _creates) {
        _connection.exec(create);
    }
    _creates.clear();
}
