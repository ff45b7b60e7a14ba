/*
 * Checks how a drawer count adds up pieces per denomination and compares the sum with the expected
 * cash. Each test builds a DrawerCount from a currency and an expected amount, feeds it through
 * setPieces where there is something to count, then reads totals, pieces or the JSON form. Amounts
 * are whole hundredths, so 2000 is twenty pesos. Value and kind together identify a denomination,
 * and setPieces replaces its earlier count instead of adding to it.
 */
#include "domain/cash/drawer_count.h"

#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"

#include <gtest/gtest.h>

namespace {

const Denomination twentyPesoBill{2000, DenominationKind::bill};
const Denomination twentyPesoCoin{2000, DenominationKind::coin};
const Denomination fiftyCents{50, DenominationKind::coin};

} // namespace

TEST(DrawerCount, countsBillAndCoinOfTheSameValueApart)
{
    DrawerCount count(CurrencyCatalog::mxn(), 15000);
    count.setPieces(twentyPesoCoin, 2);
    count.setPieces(fiftyCents, 1);
    count.setPieces(twentyPesoBill, 3);

    // 3 × 2000 + 2 × 2000 + 1 × 50 = 10050. The difference is counted minus expected, 10050 -
    // 15000 = -4950, so a negative figure means cash is short.
    EXPECT_EQ(count.counted(), 10050);
    EXPECT_EQ(count.difference(), -4950);
    EXPECT_EQ(count.piecesOf(twentyPesoBill), 3);
    EXPECT_EQ(count.piecesOf(twentyPesoCoin), 2);
    // Catalogue order: bills before coins, largest first, whatever order they were counted in.
    EXPECT_EQ(count.toJson().dump(),
              R"({"currency":"MXN","countedCash":10050,"expectedCash":15000,"denominations":[)"
              R"({"value":2000,"kind":"bill","count":3},{"value":2000,"kind":"coin","count":2},)"
              R"({"value":50,"kind":"coin","count":1}]})");
}

TEST(DrawerCount, zeroPiecesRemoveTheDenomination)
{
    DrawerCount count(CurrencyCatalog::usd(), 0);
    const Denomination dollar{100, DenominationKind::bill};
    count.setPieces(dollar, 4);
    // Zero erases the entry instead of storing a zero, which is why both pieces() and the JSON
    // list end up empty.
    count.setPieces(dollar, 0);
    EXPECT_EQ(count.piecesOf(dollar), 0);
    EXPECT_TRUE(count.pieces().empty());
    EXPECT_EQ(count.difference(), 0);
    EXPECT_EQ(count.toJson()["denominations"], Json::array());
}

TEST(DrawerCount, refusesForeignDenominationsAndNegativeCountsWithoutChanging)
{
    struct Row
    {
        const char *name;
        Denomination denomination;
        qint64 pieces;
        const char *message;
    };
    const Row rows[] = {
        {"dollar quarter in a peso drawer", {25, DenominationKind::coin}, 1, "No es una denominación de MXN"},
        {"coin where only a bill exists",
         {100000, DenominationKind::coin},
         1,
         "No es una denominación de MXN"},
        {"negative count", twentyPesoBill, -1, "No se cuentan piezas negativas"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DrawerCount count(CurrencyCatalog::mxn(), 0);
        // A valid count goes in first, so a refused call has something it could damage: 2 × 2000
        // must still read 4000, in a single entry.
        count.setPieces(twentyPesoBill, 2);
        try {
            count.setPieces(row.denomination, row.pieces);
            ADD_FAILURE() << "no error";
        } catch (const ArgumentError &error) {
            EXPECT_TRUE(error.userMessage().contains(QString::fromUtf8(row.message))) << error.what();
        }
        EXPECT_EQ(count.counted(), 4000);
        EXPECT_EQ(count.pieces().size(), 1U);
    }
}

TEST(DrawerCount, aCurrencyWithoutDenominationsWritesAnEmptyList)
{
    const DrawerCount count(Currency{QStringLiteral("EUR"), QStringLiteral("€"), {}, {}, {}}, 500);
    EXPECT_EQ(count.toJson().dump(),
              R"({"currency":"EUR","countedCash":0,"expectedCash":500,"denominations":[]})");
}
