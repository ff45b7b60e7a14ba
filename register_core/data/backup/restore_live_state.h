#pragma once

#include "data/backup/backup_files.h"
#include "data/backup/restore_rows.h"
#include "data/events/sequence_margin.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a restore must know of the database it is about to replace: its numbering, credentials,
// open shifts, schema and which ledgers it has, read at once; its events and ledger rows are read
// later, a statement step at a time, through the connection the state keeps, so that a database of
// any size is carried over without holding its rows in memory. A database that cannot be read at
// all is an empty state marked unreadable.
struct LiveState
{
    // The ledgers carried into a restored database, in the order they are carried.
    static constexpr const char *ledgerTables[] = {
        "stock_movements",      "stock_costs",  "cash_movements", "shifts",
        "shift_exchange_rates", "cash_journal", "drawer_balance", "stock_applied_events"};

    bool isUnreadable = false;
    qint64 sequence = 0;
    // Numbers drawn past a restore's margin, still waiting for the server's word.
    std::optional<SequenceMargin::Waiting> margin;
    ReceiptCounters receiptCounters;
    std::optional<SqlRow> credentials;
    qint64 openShifts = 0;
    // The ledger tables the database has, in the order they are carried.
    std::vector<std::string> ledgers;
    std::vector<std::pair<std::string, std::string>> schema;

    // `connection` must stay open while the state is used. Any SQL failure reaches the caller.
    static LiveState read(SQLite::Database &connection);
    // The database at `path`, opened read-only and kept open until `close`. Every row a restore
    // would carry is read through once here, so that a file that fails half way fails now, whole.
    static LiveState readFile(const QString &path);
    static LiveState unreadable();

    LiveState();
    ~LiveState();
    LiveState(LiveState &&) noexcept;
    LiveState &operator=(LiveState &&) noexcept;

    // The rows of the events or of a ledger, to be stepped through; none when the state is
    // unreadable, closed or the database lacks the table. `columns` and `clauses` (a WHERE or an
    // ORDER BY put after the table) are written in the code; without an order the rows come as the
    // table stores them.
    std::optional<SQLite::Statement> rowsOf(const std::string &table, const char *columns = "*",
                                            const char *clauses = nullptr) const;
    bool hasLedger(const std::string &table) const;
    // Lets go of a database `readFile` opened; what was read at once stays.
    void close();

    // The credentials' value, else the first event of this register's; none without either.
    std::optional<QString> organizationId() const;
    std::optional<QString> registerId() const;
    std::optional<QString> receiptPrefix() const;

private:
    std::optional<QString> identityValue(const std::string &column) const;

    std::optional<SqlRow> _firstOwnEvent;
    SQLite::Database *_connection = nullptr;
    std::unique_ptr<SQLite::Database> _file;
};
