/*
 * Checks how a register numbers products that lack a barcode. A code is "29", four digits of
 * block, six of serial and an EAN-13 check digit, and the next one is worked out from the codes
 * already saved in the database. Drawing reserves nothing: until a product is saved under a code,
 * the same code is given again. The block comes from the register's receipt prefix, which keeps
 * registers apart while they cannot see each other's products; the last test follows that through
 * a full sync.
 */
#include "data/catalog/internal_barcodes.h"

#include "catalog_fixture.h"
#include "domain/base/ean13.h"
#include "domain/base/errors.h"
#include "support/sync_test_register.h"
#include "support/wait_for_task.h"

#include <set>

namespace {

class InternalBarcodesTest : public CatalogTest
{
protected:
    // Saves a product under the code, which is what makes it count as used. The counter gives each
    // product a new id and a later time, so no save here replaces another.
    void use(const QString &code)
    {
        ++_second;
        save(productPayload(QStringLiteral("p%1").arg(_second), code, QStringLiteral("Producto"), 100),
             _second);
    }

    // Builds a new object for each draw, so the numbering can only come from the database and not
    // from an earlier call.
    QStringList next(int count, int block = 0) { return InternalBarcodes(db(), block).next(count); }

    int _second = 0;
};

TEST_F(InternalBarcodesTest, countsUpFromTheHighestCodeOfTheBlock)
{
    EXPECT_EQ(next(1), QStringList{QStringLiteral("2900000000018")});
    // Serial 1 comes first again because no product took it. Serials 1, 2 and 3 get the check
    // digits 8, 5 and 2.
    EXPECT_EQ(next(3), (QStringList{QStringLiteral("2900000000018"), QStringLiteral("2900000000025"),
                                    QStringLiteral("2900000000032")}));
    use(QStringLiteral("2900000000018"));
    use(QStringLiteral("2900000000049"));
    // Gaps below the highest code are not filled.
    EXPECT_EQ(next(2), (QStringList{QStringLiteral("2900000000056"), QStringLiteral("2900000000063")}));
}

TEST_F(InternalBarcodesTest, aLetterInTheHighestCodeRestartsAndSkipsCodesInUse)
{
    use(QStringLiteral("2900000000018"));
    use(QStringLiteral("2900000000032"));
    // As text, "X" ranks above any digit, so this is the block's highest code, but it gives no
    // serial to count from. Counting restarts at 1 and passes over 1 and 3, which are in use,
    // leaving 2, 4 and 5.
    use(QStringLiteral("29000000000X1"));
    EXPECT_EQ(next(3), (QStringList{QStringLiteral("2900000000025"), QStringLiteral("2900000000049"),
                                    QStringLiteral("2900000000056")}));
}

TEST_F(InternalBarcodesTest, runsOutAtTheLastSerialOfTheBlock)
{
    struct Row
    {
        int block;
        const char *lastBody;
    };
    // Both bodies end in serial 999999, the first in block 9999 and the second in block 0. The
    // second shows that a full block does not run on into the next one.
    const Row rows[] = {{9999, "299999999999"}, {0, "290000999999"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.block);
        const QString body = QString::fromLatin1(row.lastBody);
        use(body + QString::number(ean13CheckDigit(body)));
        try {
            next(1, row.block);
            ADD_FAILURE() << "no error";
        } catch (const StateError &error) {
            EXPECT_EQ(error.userMessage(), QStringLiteral("se acabaron los códigos internos"));
        }
    }
}

TEST_F(InternalBarcodesTest, codesOfAnotherBlockDoNotMoveTheNumbering)
{
    use(QStringLiteral("2900020000050")); // block 2, serial 5
    // Block 0 still starts at serial 1, while block 2 goes on from 5 to 6, whose check digit is 7.
    EXPECT_EQ(next(1, 0), QStringList{QStringLiteral("2900000000018")});
    EXPECT_EQ(next(1, 2), QStringList{QStringLiteral("2900020000067")});
}

TEST(InternalCodeBlock, givesShortPrefixesBlocksOfTheirOwn)
{
    std::set<int> blocks;
    QStringList prefixes{QString()};
    const QString symbols = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (const QChar first : symbols) {
        prefixes.append(QString(first));
        for (const QChar second : symbols) {
            prefixes.append(QString(first) + second);
        }
    }
    for (const QString &prefix : prefixes) {
        const int block = internalCodeBlock(prefix);
        EXPECT_GE(block, 0);
        EXPECT_LT(block, InternalBarcodes::blockCount);
        blocks.insert(block);
    }
    // The set drops repeats, so equal sizes mean that each of the 1 + 36 + 1296 = 1333 prefixes
    // has a block to itself.
    EXPECT_EQ(blocks.size(), static_cast<std::size_t>(prefixes.size()));
    // Prefixes that are longer, or use a lower-case letter or another symbol, share the blocks
    // from 1333 up. Two of them may meet there, but never one of the short prefixes above.
    for (const char *longer : {"CAJA1", "a1", "Ñ", "SUC-02"}) {
        const int block = internalCodeBlock(QString::fromUtf8(longer));
        SCOPED_TRACE(longer);
        EXPECT_GE(block, 1 + 36 + 36 * 36);
        EXPECT_LT(block, InternalBarcodes::blockCount);
        // The block must be the same on every call, or a register would lose its place in the
        // numbering.
        EXPECT_EQ(block, internalCodeBlock(QString::fromUtf8(longer)));
    }
}

TEST(InternalBarcodesOfTwoRegisters, neverMeetBeforeTheySync)
{
    FakeSyncServer server;
    server.start();
    SyncTestRegister a(server, QStringLiteral("register-a"), QStringLiteral("A1"), 1);
    SyncTestRegister b(server, QStringLiteral("register-b"), QStringLiteral("B1"), 2);
    std::set<QString> drawn;
    for (SyncTestRegister *till : {&a, &b}) {
        // The numbering reads the codes of saved products, so the catalogue's tables have to exist
        // first.
        CatalogSqlite::migrate(till->database.connection());
        const QStringList codes =
            InternalBarcodes(till->database.connection(), internalCodeBlock(till->identity.receiptPrefix))
                .next(3);
        for (const QString &code : codes) {
            EXPECT_TRUE(isValidEan13(code) && code.startsWith(QStringLiteral("29"))) << code.toStdString();
            drawn.insert(code);
            till->recordProduct(till->identity.registerId + code, code);
        }
    }
    // Neither register has synced yet, so only their different blocks keep the six codes distinct.
    EXPECT_EQ(drawn.size(), 6U);
    // Both send before either one pulls; otherwise the first to pull would miss the other's
    // products.
    for (SyncTestRegister *till : {&a, &b}) {
        ASSERT_TRUE(waitForTask(till->queue.sync()));
    }
    for (SyncTestRegister *till : {&a, &b}) {
        waitForTask(till->pull.sync());
        for (const QString &code : drawn) {
            EXPECT_TRUE(till->catalog.findByCode(code).has_value()) << code.toStdString();
        }
    }
}

} // namespace
