#pragma once

#include "domain/receipt_counter.h"

#include <QString>

namespace SQLite {
class Database;
}

// Hands out the register's receipt numbers ("A1-000042") under one prefix. A number is handed
// out only once its counter value is committed, so no number is ever given twice, not even
// across a crash or a restart.
class ReceiptCounterSqlite final
{
public:
    // Creates the prefix's row at 0 when missing and continues from the stored number.
    static ReceiptCounterSqlite open(SQLite::Database &connection, const QString &receiptPrefix);

    // Throws StateError inside an open transaction: a number drawn there could be rolled back
    // after it was printed.
    QString next();
    // Never lowers the counter.
    void ensureAtLeast(qint64 sequence);

    const QString &receiptPrefix() const { return _counter.receiptPrefix(); }
    qint64 sequence() const { return _counter.sequence(); }

private:
    ReceiptCounterSqlite(SQLite::Database &connection, ReceiptCounter counter);

    SQLite::Database &_connection;
    ReceiptCounter _counter;
};
