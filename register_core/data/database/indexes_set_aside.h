#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

// The ordinary (non-unique) indexes of some tables, dropped for a bulk load and built again after
// it with the very statements that made them: building an index sorts its keys once, while
// inserting many rows into it in random key order touches a page for almost every row. Unique
// indexes stay, since the load relies on them to skip what is already there. Run it inside the
// load's transaction or savepoint, so that a failed load gets its indexes back with its rollback.
class IndexesSetAside final
{
public:
    IndexesSetAside(SQLite::Database &connection, std::initializer_list<const char *> tables);

    IndexesSetAside(const IndexesSetAside &) = delete;
    IndexesSetAside &operator=(const IndexesSetAside &) = delete;

    // Builds every dropped index again.
    void restore();

private:
    SQLite::Database &_connection;
    std::vector<std::string> _creates;
};
