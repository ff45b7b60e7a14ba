#pragma once

#include <QString>
#include <QtGlobal>

// Hands out this register's receipt numbers: prefix, "-", the sequence padded to six digits.
class ReceiptCounter final
{
public:
    ReceiptCounter(QString receiptPrefix, qint64 sequence);

    const QString &receiptPrefix() const { return _receiptPrefix; }
    // The last number handed out.
    qint64 sequence() const { return _sequence; }

    QString next();
    // Raises the sequence to n when lower; never lowers it.
    void ensureAtLeast(qint64 n);

private:
    QString _receiptPrefix;
    qint64 _sequence;
};
