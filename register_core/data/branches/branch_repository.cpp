/*
 * Stores two server answers in SQLite: the branch list, one row per branch, and a single-row count
 * of active registers. Each refresh awaits its fetch function, writes the result and returns it;
 * without that function it returns what is stored. Reads go to the tables on every call, so the
 * next read sees what a refresh wrote.
 */
#include "branch_repository.h"

#include "data/database/scoped_savepoint.h"

#include <QPointer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

BranchRepository::BranchRepository(SQLite::Database &connection, FetchBranches fetch,
                                   FetchActiveRegisters fetchActiveRegisters)
    : _connection(connection)
    , _fetch(std::move(fetch))
    , _fetchActiveRegisters(std::move(fetchActiveRegisters))
    , _statements(connection)
{
    // The check on the id holds the table to one row, which the upsert in saveActiveRegisters
    // relies on to find its conflict.
    _connection.exec("CREATE TABLE IF NOT EXISTS branch_peers (id INTEGER PRIMARY KEY CHECK (id = 1), "
                     "active_registers INTEGER NOT NULL)");
    _connection.exec("CREATE TABLE IF NOT EXISTS branches (id TEXT PRIMARY KEY, name TEXT NOT NULL, "
                     "receipt_prefix TEXT NOT NULL, is_default INTEGER NOT NULL DEFAULT 0, "
                     "is_mine INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL DEFAULT 0)");
}

std::vector<Branch> BranchRepository::all() const
{
    SQLite::Statement query(
        _connection, "SELECT id, name, receipt_prefix, is_default, is_mine FROM branches ORDER BY position");
    std::vector<Branch> branches;
    while (query.executeStep()) {
        branches.push_back(Branch{QString::fromStdString(query.getColumn(0).getString()),
                                  QString::fromStdString(query.getColumn(1).getString()),
                                  QString::fromStdString(query.getColumn(2).getString()),
                                  query.getColumn(3).getInt() == 1, query.getColumn(4).getInt() == 1});
    }
    return branches;
}

std::optional<Branch> BranchRepository::mine() const
{
    SQLite::Statement &query =
        _statements.prepared("SELECT id, name, receipt_prefix, is_default, is_mine FROM branches"
                             " WHERE is_mine = 1 ORDER BY position LIMIT 1");
    // The cached statement outlives this call, so it is reset on both returns: left on its row, it
    // would keep a read open on the register's connection.
    ResetOnExit reset(query);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return Branch{QString::fromStdString(query.getColumn(0).getString()),
                  QString::fromStdString(query.getColumn(1).getString()),
                  QString::fromStdString(query.getColumn(2).getString()), query.getColumn(3).getInt() == 1,
                  true};
}

QCoro::Task<std::vector<Branch>> BranchRepository::refresh()
{
    if (!_fetch) {
        co_return all();
    }
    std::vector<Branch> fetched = co_await _fetch();
    replaceAll(fetched);
    co_return fetched;
}

void BranchRepository::replaceAll(const std::vector<Branch> &branches)
{
    // A repeated id breaks the primary key and throws before the release below, which undoes the
    // delete as well. An empty list is accepted and leaves no branches, so mine() then finds none.
    ScopedSavepoint replace(_connection, "branches_replace");
    _connection.exec("DELETE FROM branches");
    SQLite::Statement insert(_connection,
                             "INSERT INTO branches (id, name, receipt_prefix, is_default, is_mine, "
                             "position) VALUES (?, ?, ?, ?, ?, ?)");
    // Three branches are stored at positions 0, 1 and 2, the order all() sorts by.
    int position = 0;
    for (const Branch &branch : branches) {
        // SQLite refuses new bindings on a statement that has run and was not reset.
        insert.reset();
        insert.bind(1, branch.id.toStdString());
        insert.bind(2, branch.name.toStdString());
        insert.bind(3, branch.receiptPrefix.toStdString());
        insert.bind(4, branch.isDefault ? 1 : 0);
        insert.bind(5, branch.isMine ? 1 : 0);
        insert.bind(6, position++);
        insert.exec();
    }
    replace.release();
}

// No value means that no count was ever saved, which differs from a stored 0.
std::optional<int> BranchRepository::activeRegistersInMyBranch() const
{
    SQLite::Statement query(_connection, "SELECT active_registers FROM branch_peers WHERE id = 1");
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return query.getColumn(0).getInt();
}

void BranchRepository::saveActiveRegisters(int count)
{
    // Saving 3 and then 5 inserts the row once, then updates it, leaving 5.
    SQLite::Statement upsert(
        _connection, "INSERT INTO branch_peers (id, active_registers) VALUES (1, ?) ON CONFLICT (id) DO "
                     "UPDATE SET active_registers = excluded.active_registers");
    upsert.bind(1, count);
    upsert.exec();
}

QCoro::Task<std::optional<int>> BranchRepository::refreshActiveRegisters()
{
    if (!_fetchActiveRegisters) {
        co_return activeRegistersInMyBranch();
    }
    // An exception from the fetch leaves here before the save, so the previous count stays stored.
    const int count = co_await _fetchActiveRegisters();
    saveActiveRegisters(count);
    co_return count;
}
