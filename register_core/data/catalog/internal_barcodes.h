#pragma once

#include <QString>
#include <QStringList>

namespace SQLite {
class Database;
}

// Issues in-store EAN-13 codes: "29", a ten-digit serial and the check digit. The serial's first
// four digits are this register's block, so two registers of a branch never issue the same code
// before they sync (a pulled product with an equal code would replace the other one). Nothing is
// stored here: the next serial follows the highest code of the block in `products`, so numbering
// survives restarts; the codes are not reserved, so the caller saves their products at once.
class InternalBarcodes final
{
public:
    static constexpr int blockCount = 10000;

    // `block` lies in 0 … 9999.
    InternalBarcodes(SQLite::Database &connection, int block);

    // `count` unused codes in increasing order; throws StateError when the block runs out.
    QStringList next(int count = 1) const;

private:
    bool inUse(const QString &code) const;

    SQLite::Database &_connection;
    int _block;
};

// The block of a register with this receipt prefix: prefixes of up to two digits or capital
// letters get blocks of their own; any longer prefix one from a hash of it, above those.
int internalCodeBlock(const QString &receiptPrefix);
