#pragma once

#include "data/catalog/catalog_types.h"

#include <string>
#include <vector>

namespace SQLite {
class Database;
}

// A WHERE clause over `products p LEFT JOIN stock s` with its text parameters in order.
struct CatalogFilterClause
{
    std::string sql;
    std::vector<std::string> parameters;
};

// The active flag, the filter's own condition, and one condition per folded word of `text`: the
// word begins a description word or the code.
CatalogFilterClause catalogFilterClause(SQLite::Database &connection, CatalogFilter filter, const QString &text);
