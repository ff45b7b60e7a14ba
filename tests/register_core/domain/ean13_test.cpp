/*
 * Checks the barcode arithmetic and the two validators built around it. ean13CheckDigit takes the
 * first twelve digits and yields the thirteenth, isValidEan13 accepts thirteen-digit codes, and
 * isScannableBarcode also takes UPC-A and EAN-8.
 */
#include "domain/base/ean13.h"

#include <gtest/gtest.h>

TEST(Ean13, checkDigitWeighsOneThenThree)
{
    struct Row
    {
        const char *body;
        int digit;
    };
    // From the left the weights alternate 1, 3, and the digit fills the sum up to the next ten:
    // 290000000001 gives 2 + 27 + 3 = 32, hence 8. A sum already on a ten gives 0, not 10.
    const Row rows[] = {{"290000000001", 8}, {"290000000002", 5}, {"290000000003", 2},
                        {"750100000001", 2}, {"400638133393", 1}, {"000000000000", 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.body);
        EXPECT_EQ(ean13CheckDigit(QString::fromLatin1(row.body)), row.digit);
    }
}

TEST(Ean13, tellsScannableCodesFromTheRest)
{
    struct Row
    {
        const char *name, *code;
        bool ean13, scannable;
    };
    // Spaces are not stripped: both spaced rows would be valid codes without them.
    const Row rows[] = {{"valid EAN-13", "2900000000018", true, true},
                        {"other last digit", "2900000000017", false, false},
                        {"valid UPC-A", "036000291452", false, true},
                        {"UPC-A with wrong digit", "036000291453", false, false},
                        {"valid EAN-8", "96385074", false, true},
                        {"EAN-8 with wrong digit", "96385075", false, false},
                        {"short", "123", false, false},
                        {"a space inside", "29000 00000018", false, false},
                        {"a space around", " 2900000000018", false, false},
                        {"a letter", "29000000000A8", false, false},
                        {"fourteen digits", "29000000000180", false, false},
                        {"empty", "", false, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isValidEan13(QString::fromLatin1(row.code)), row.ean13);
        EXPECT_EQ(isScannableBarcode(QString::fromLatin1(row.code)), row.scannable);
    }
}
