#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace SQLite {
class Database;
}

// Sums of the approvals since a moment: their impact, that of the automatic ones, and how many.
struct SiLedgerSummary
{
    qint64 month = 0;
    qint64 automatic = 0;
    qint64 approved = 0;
};

// One approved suggestion as the ledger keeps it.
struct SiLedgerEntry
{
    QString key;
    // The insight kind's name and its family's.
    QString kind;
    QString family;
    qint64 impact = 0;
    bool automatic = false;
    Timestamp approvedAt;
    // What an order cost, in cents; 0 for every other suggestion.
    qint64 cost = 0;
    // What undoing the approval puts back on this register (a branch price, promotions, a product).
    std::optional<Json> restore;
};

// The approvals made on this register, one row per key: they sum what the suggestions recovered
// this month and what the automatic orders spent this week, and remember how to undo a change.
class SiLedger final
{
public:
    explicit SiLedger(SQLite::Database &connection);

    // Creates the table when missing; an existing row of the key stays as it was.
    void insert(const SiLedgerEntry &entry);
    void remove(const QString &key);
    // None when the key has no row or its approval left nothing to put back.
    std::optional<Json> restoreOf(const QString &key) const;
    // The cost of the automatic orders approved at or after `since`; 0 when nothing can be read.
    qint64 automaticOrderCostSince(Timestamp since) const;
    // 0 throughout when nothing can be read.
    SiLedgerSummary summarySince(Timestamp since) const;

private:
    bool exists() const;

    SQLite::Database &_connection;
};
