/*
 * Checks that a supplier name is reduced to at most two upper-case letters, with a question mark
 * when no usable word remains.
 */
#include "domain/suppliers/supplier_initials.h"

#include <gtest/gtest.h>

TEST(SupplierInitials, skipsConnectingWordsAndCountsAccentedLettersAsOne)
{
    struct Row
    {
        const char *name, *expected;
    };
    // Two significant words give one letter each, while a single one gives its first two, as in
    // "La Única" to "ÚN". Connecting words are skipped in either case, so "Y del" has nothing
    // left.
    const Row rows[] = {{"Panificadora", "PA"},
                        {"Dulces de la Colonia", "DC"},
                        {"  abarrotes   la esquina ", "AE"},
                        {"La Única", "ÚN"},
                        {"e\xCC\x81xito", "E\xCC\x81X"}, // e + combining acute: one letter
                        {"Y del", "?"},
                        {"   ", "?"},
                        {"", "?"},
                        {"x", "X"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(supplierInitials(QString::fromUtf8(row.name)), QString::fromUtf8(row.expected));
    }
}
