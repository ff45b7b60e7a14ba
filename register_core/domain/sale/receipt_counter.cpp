/*
 * Raises the sequence before formatting it, so prefix "A" at 41 gives "A-000042"; longer numbers
 * are not cut.
 */
#include "domain/sale/receipt_counter.h"

#include <utility>

ReceiptCounter::ReceiptCounter(QString receiptPrefix, qint64 sequence)
    : _receiptPrefix(std::move(receiptPrefix))
    , _sequence(sequence)
{
}

QString ReceiptCounter::next()
{
    ++_sequence;
    return _receiptPrefix + QLatin1Char('-') + QStringLiteral("%1").arg(_sequence, 6, 10, QLatin1Char('0'));
}

void ReceiptCounter::ensureAtLeast(qint64 n)
{
    _sequence = std::max(_sequence, n);
}
