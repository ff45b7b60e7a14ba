#pragma once

#include <string_view>

namespace SQLite {
class Database;
}

// The tables every register needs from its first start, created when missing and widened by
// added columns, in a fixed order. There is no schema version: each step is safe to repeat.
void migrateCoreSchema(SQLite::Database &connection);

// The triggers that keep each word row's copy of its product's order in step; safe to repeat.
void addProductWordOrderTriggers(SQLite::Database &connection);

void addColumnIfMissing(SQLite::Database &connection, std::string_view table, std::string_view column,
                        std::string_view definition);
