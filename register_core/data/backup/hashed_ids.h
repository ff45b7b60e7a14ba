#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// The ids of a table held as sorted 64-bit hashes: eight bytes an id however long the id is, so
// that hundreds of thousands of events fit in a few megabytes. Two ids may share a hash, so a hash
// that matches is confirmed by looking the id itself up in the table.
class HashedIds final
{
public:
    // Every `id` of `table` (none when the table is missing). `columns`, a list written in the code,
    // are what `find` reads of a matching row. `hashBits` below 64 makes ids share hashes, which
    // only a test wants.
    HashedIds(SQLite::Database &connection, const std::string &table, const char *columns = "1",
              int hashBits = 64);
    ~HashedIds();
    HashedIds(const HashedIds &) = delete;
    HashedIds &operator=(const HashedIds &) = delete;

    // The row of that id with its columns to read, until the next call; none when the table lacks it.
    SQLite::Statement *find(std::string_view id);
    bool contains(std::string_view id) { return find(id) != nullptr; }

private:
    std::uint64_t hashOf(std::string_view id) const;

    std::uint64_t _mask;
    std::vector<std::uint64_t> _hashes;
    std::unique_ptr<SQLite::Statement> _confirm;
};
