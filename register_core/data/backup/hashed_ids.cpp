/*
 * Looks up rows by id while holding just a sorted hash per row in memory. A miss among the hashes
 * is answered without a query; a hit is confirmed in the table, since two ids can share a hash.
 * The hashes are taken once, so ids inserted later are not reliably found.
 */
#include "data/backup/hashed_ids.h"

#include "data/backup/backup_files.h"
#include "data/backup/restore_rows.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <functional>

// With `hashBits` 8 the mask is 256 - 1 = 255; from 64 up it is all ones, as a shift by 64 would
// be undefined. Fewer bits cost more queries, not wrong answers.
HashedIds::HashedIds(SQLite::Database &connection, const std::string &table, const char *columns,
                     int hashBits)
    : _mask(hashBits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hashBits) - 1)
{
    // Without the table the hashes stay empty, so `find` returns before it reaches the null
    // `_confirm`.
    if (!BackupFiles::hasTable(connection, table.c_str())) {
        return;
    }
    SQLite::Statement ids(connection, "SELECT id FROM " + RestoreRows::quoted(table));
    while (ids.executeStep()) {
        const SQLite::Column id = ids.getColumn(0);
        _hashes.push_back(
            hashOf({static_cast<const char *>(id.getText()), static_cast<std::size_t>(id.getBytes())}));
    }
    std::sort(_hashes.begin(), _hashes.end());
    _hashes.shrink_to_fit();
    _confirm =
        std::make_unique<SQLite::Statement>(connection, std::string("SELECT ") + columns + " FROM "
                                                            + RestoreRows::quoted(table) + " WHERE id = ?");
}

HashedIds::~HashedIds() = default;

SQLite::Statement *HashedIds::find(std::string_view id)
{
    if (!std::binary_search(_hashes.begin(), _hashes.end(), hashOf(id))) {
        return nullptr;
    }
    _confirm->reset();
    _confirm->bind(1, std::string(id));
    // The row belongs to the shared statement and lasts until the next `find` resets it.
    return _confirm->executeStep() ? _confirm.get() : nullptr;
}

std::uint64_t HashedIds::hashOf(std::string_view id) const
{
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "a 64-bit hash");
    return std::hash<std::string_view>{}(id)&_mask;
}
