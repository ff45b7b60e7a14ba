#pragma once

#include "data/database/statement_cache.h"
#include "data/stock/stock_types.h"

#include <vector>

namespace SQLite {
class Database;
}

class Clock;
class UlidGenerator;

// Stock that arrived with an expiry or a lot code. Every decrease takes from the lots that expire
// first; stock outside lots is not tracked by lot, and a lot never goes below zero.
class StockLots final
{
public:
    StockLots(SQLite::Database &connection, const Clock &clock, UlidGenerator &ids);

    void add(const QString &productId, const std::optional<QDate> &expiresAt,
             const std::optional<QString> &lotCode, const QString &movementId, Timestamp receivedAt,
             double quantity);
    void consume(const QString &productId, double amount);
    // Open lots in the order they are used up.
    std::vector<StockLot> lotsOf(const QString &productId) const;
    // Open lots expiring by the local date `days` days from now, expired ones included, by expiry
    // and then by product description; lots of products no longer in the catalogue are left out.
    std::vector<StockLot> expiringWithin(int days) const;

private:
    SQLite::Database &_connection;
    const Clock &_clock;
    UlidGenerator &_ids;
    // Every sale line consumes lots.
    StatementCache _statements;
};
