/*
 * Makes the one-way PIN index reversible by computing it for 0000 to 9999 up front.
 */
#include "pin_index_table.h"

#include "data/pin/pin_hasher.h"

QHash<QString, QString> buildPinIndexTable(const QByteArray &key, const QString &tag)
{
    constexpr int pinCount = 10000;
    QHash<QString, QString> table;
    table.reserve(pinCount);
    for (int number = 0; number < pinCount; ++number) {
        // Zero-padded to four digits, so 42 becomes "0042".
        const QString pin = QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
        table.insert(tag + PinHasher::index(key, pin), pin);
    }
    return table;
}
