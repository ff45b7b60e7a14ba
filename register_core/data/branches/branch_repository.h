#pragma once

#include "data/branches/branch.h"
#include "data/database/statement_cache.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
}

// The organization's branches and the number of registers active in this register's branch,
// kept locally so that both are known offline. Without fetch functions (no server token) it
// works on its stored rows alone.
class BranchRepository final
{
public:
    using FetchBranches = std::function<QCoro::Task<std::vector<Branch>>()>;
    using FetchActiveRegisters = std::function<QCoro::Task<int>()>;

    BranchRepository(SQLite::Database &connection, FetchBranches fetch = {},
                     FetchActiveRegisters fetchActiveRegisters = {});

    // In the server's order.
    std::vector<Branch> all() const;
    std::optional<Branch> mine() const;
    // Fetches the list and replaces the stored one; fetch errors leave the rows as they were.
    QCoro::Task<std::vector<Branch>> refresh();
    // All or nothing.
    void replaceAll(const std::vector<Branch> &branches);

    std::optional<int> activeRegistersInMyBranch() const;
    void saveActiveRegisters(int count);
    QCoro::Task<std::optional<int>> refreshActiveRegisters();

private:
    SQLite::Database &_connection;
    FetchBranches _fetch;
    FetchActiveRegisters _fetchActiveRegisters;
    // Every pulled event of stock asks which branch is this register's.
    mutable StatementCache _statements;
};
