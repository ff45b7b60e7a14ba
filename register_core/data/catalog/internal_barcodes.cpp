/*
 * Numbers in-store barcodes from the codes already in the products table and maps a receipt prefix
 * to the block they come from. Issuing reads the block's highest code, continues after it and
 * looks each candidate up before handing it out. No counter is kept, so codes returned but not yet
 * saved can be returned again by the next call.
 */
#include "data/catalog/internal_barcodes.h"

#include "domain/base/ean13.h"
#include "domain/base/errors.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <optional>

namespace {

constexpr qint64 serialsPerBlock = 1000000;
// 0, then 36 one-character prefixes, then 36 × 36 two-character ones.
constexpr int exactBlocks = 1 + 36 + 36 * 36;

// Base-36 value: 0 to 9 for digits, 10 to 35 for ASCII capitals, none for anything else.
std::optional<int> symbolValue(QChar character)
{
    const char16_t unit = character.unicode();
    if (unit >= u'0' && unit <= u'9') {
        return unit - u'0';
    }
    if (unit >= u'A' && unit <= u'Z') {
        return 10 + (unit - u'A');
    }
    return std::nullopt;
}

// Zero padding keeps the block in the first four serial digits: 12000034 becomes 0012000034, block
// 12, number 34.
QString codeOf(qint64 serial)
{
    const QString body = QStringLiteral("29") + QStringLiteral("%1").arg(serial, 10, 10, QLatin1Char('0'));
    return body + QString::number(ean13CheckDigit(body));
}

} // namespace

InternalBarcodes::InternalBarcodes(SQLite::Database &connection, int block)
    : _connection(connection)
    , _block(block)
{
    Q_ASSERT_X(block >= 0 && block < blockCount, "InternalBarcodes", "block out of range");
}

QStringList InternalBarcodes::next(int count) const
{
    const QString blockStart =
        QStringLiteral("29") + QStringLiteral("%1").arg(_block, 4, 10, QLatin1Char('0'));
    // Inactive products count too, so their codes are not issued again.
    SQLite::Statement highest(_connection,
                              "SELECT MAX(code) AS m FROM products WHERE code LIKE ? AND length(code) = 13");
    highest.bind(1, (blockStart + QLatin1Char('%')).toStdString());
    qint64 serial = 1;
    if (highest.executeStep() && !highest.getColumn(0).isNull()) {
        const QString code = QString::fromStdString(highest.getColumn(0).getString());
        const QString serialText = code.mid(2, 10);
        // A letter in the highest code says nothing about the numbering: start again and skip.
        const bool digits = std::all_of(serialText.cbegin(), serialText.cend(), [](QChar character) {
            return character.unicode() >= u'0' && character.unicode() <= u'9';
        });
        if (digits) {
            // With block 12 and serial digits 0012000034, this gives 12000034 - 12000000 + 1 = 35.
            serial = serialText.toLongLong() - _block * serialsPerBlock + 1;
        }
    }
    QStringList codes;
    while (codes.size() < count) {
        // Numbers run from 1 to 999999; one more would spill into the next block's digits. Gaps
        // below the highest code are not refilled.
        if (serial >= serialsPerBlock) {
            throw StateError(QStringLiteral("se acabaron los códigos internos"));
        }
        const QString code = codeOf(_block * serialsPerBlock + serial);
        if (!inUse(code)) {
            codes.append(code);
        }
        ++serial;
    }
    return codes;
}

bool InternalBarcodes::inUse(const QString &code) const
{
    SQLite::Statement query(_connection, "SELECT 1 FROM products WHERE code = ? LIMIT 1");
    query.bind(1, code.toStdString());
    return query.executeStep();
}

int internalCodeBlock(const QString &receiptPrefix)
{
    if (receiptPrefix.isEmpty()) {
        return 0;
    }
    const std::optional<int> first = symbolValue(receiptPrefix.at(0));
    if (receiptPrefix.size() == 1 && first) {
        return 1 + *first;
    }
    if (receiptPrefix.size() == 2 && first) {
        if (const std::optional<int> second = symbolValue(receiptPrefix.at(1))) {
            // "A1" gives 1 + 36 + 10 * 36 + 1 = 398; "ZZ" gives 1332, the last exact block.
            return 1 + 36 + *first * 36 + *second;
        }
    }
    // FNV-1a over the UTF-16 text: stable across runs and platforms.
    quint32 hash = 2166136261U;
    for (const QChar character : receiptPrefix) {
        hash = (hash ^ character.unicode()) * 16777619U;
    }
    // Short prefixes with other characters, such as lower case, also land here, in 1333 to 9999,
    // where two prefixes can share a block.
    return exactBlocks
           + static_cast<int>(hash % static_cast<quint32>(InternalBarcodes::blockCount - exactBlocks));
}
