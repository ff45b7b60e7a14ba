#pragma once

#include "data/backup/backup_files.h"
#include "data/backup/restore_rows.h"

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a restore must know of the database it is about to replace, read once through an open
// connection: its events, numbering, credentials, open shifts, ledger rows and schema. A database
// that cannot be read at all is an empty state marked unreadable.
struct LiveState
{
    // The ledgers carried into a restored database, in the order they are carried.
    static constexpr const char *ledgerTables[] = {"stock_movements", "stock_costs", "cash_movements",
                                                   "shifts", "shift_exchange_rates"};

    bool isUnreadable = false;
    std::vector<SqlRow> events;
    qint64 sequence = 0;
    ReceiptCounters receiptCounters;
    std::optional<SqlRow> credentials;
    qint64 openShifts = 0;
    std::vector<std::pair<std::string, std::vector<SqlRow>>> ledgers;
    std::vector<std::pair<std::string, std::string>> schema;

    // Any SQL failure reaches the caller.
    static LiveState read(SQLite::Database &connection);
    static LiveState unreadable();

    // The credentials' value, else the first event of this register's; none without either.
    std::optional<QString> organizationId() const;
    std::optional<QString> registerId() const;
    std::optional<QString> receiptPrefix() const;
    const std::vector<SqlRow> *ledger(const std::string &table) const;

private:
    std::optional<QString> identityValue(const std::string &column) const;
};
