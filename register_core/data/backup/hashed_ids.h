#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
class Database;
} // namespace SQLite

// The ids of a table held as sorted 64-bit hashes: eight bytes an id however long the id is, so
// that hundreds of thousands of events fit in a few megabytes. A hash says only "maybe": the caller
// confirms a match against the table itself, since two ids may share a hash.
class HashedIds final
{
public:
    // Every `id` of `table`; an empty set when the table is missing.
    HashedIds(SQLite::Database &connection, const std::string &table);

    // False means the id is surely not in the table.
    bool mayContain(std::string_view id) const;

private:
    static std::uint64_t hashOf(std::string_view id);

    std::vector<std::uint64_t> _hashes;
};
