#pragma once

#include "domain/sale/receipt_counter.h"

#include <QString>

#include <memory>

namespace SQLite {
class Database;
}

class StatementCache;

// Hands out the register's receipt numbers ("A1-000042") under one prefix. Outside a transaction a
// number is handed out only once its counter value is committed to disk; inside the caller's unit
// of work (a sale drawing its number) it commits with that unit, so print it only after the unit
// commits. No number is ever given twice, not even across a power cut or a restart.
class ReceiptCounterSqlite final
{
public:
    // Creates the prefix's row at 0 when missing and continues from the stored number.
    static ReceiptCounterSqlite open(SQLite::Database &connection, const QString &receiptPrefix);
    ReceiptCounterSqlite(ReceiptCounterSqlite &&) noexcept;
    ~ReceiptCounterSqlite();

    // A number drawn in a unit of work that rolls back is not handed out again by this counter.
    QString next();
    // Never lowers the counter.
    void ensureAtLeast(qint64 sequence);

    const QString &receiptPrefix() const { return _counter.receiptPrefix(); }
    qint64 sequence() const { return _counter.sequence(); }

private:
    ReceiptCounterSqlite(SQLite::Database &connection, ReceiptCounter counter);

    SQLite::Database &_connection;
    ReceiptCounter _counter;
    // The number is drawn at every sale: its statement is prepared once.
    std::unique_ptr<StatementCache> _statements;
};
