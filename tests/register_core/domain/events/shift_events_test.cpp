/*
 * Pins the JSON text that shift-close and shift-open events write, key order included, and what
 * their readers recover from it. A close is built from drawer counts, one per currency, and its
 * top-level totals come from the primary count unless the caller sets them. Reading goes through
 * ShiftClosedReading or ShiftOpened::fromJson, which take the writers' own output as well as
 * sparse or oddly shaped payloads. Payloads are mostly compared as dumped strings, so moving a key
 * breaks these tests even when the values stay right.
 */
#include "domain/events/shift_events.h"

#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "domain/cash/shift.h"

#include <gtest/gtest.h>

TEST(ShiftClosed, takesTotalsFromThePrimaryCount)
{
    // The two drawers differ so that a sum would show: counted 50000 and expected 52000 in the
    // totals are the peso figures, while adding the dollars would give 52000 and 54000.
    DrawerCount pesos(CurrencyCatalog::mxn(), 52000);
    pesos.setPieces({50000, DenominationKind::bill}, 1);
    DrawerCount dollars(CurrencyCatalog::usd(), 2000);
    dollars.setPieces({1000, DenominationKind::bill}, 2);

    const Json payload =
        ShiftClosed{QStringLiteral("s1"), {pesos, dollars}, QStringLiteral("  faltó cambio ")}.toJson();
    EXPECT_EQ(
        payload.dump(),
        R"({"shiftId":"s1","countedCash":50000,"expectedCash":52000,"counts":[)"
        R"({"currency":"MXN","countedCash":50000,"expectedCash":52000,"denominations":[{"value":50000,"kind":"bill","count":1}]},)"
        R"({"currency":"USD","countedCash":2000,"expectedCash":2000,"denominations":[{"value":1000,"kind":"bill","count":2}]}],)"
        R"("note":"faltó cambio"})");
}

TEST(ShiftClosed, leavesOutABlankNote)
{
    const DrawerCount pesos(CurrencyCatalog::mxn(), 0);
    const ShiftClosed blank{QStringLiteral("s1"), {pesos}, QStringLiteral(" \t ")};
    EXPECT_FALSE(blank.toJson().contains("note"));
}

TEST(ShiftClosed, refusesACloseWithoutThePrimaryCount)
{
    try {
        // Building and writing sit in one statement, so the test holds wherever the error is
        // raised. Without the failure line below, a close that wrote itself quietly would pass.
        ShiftClosed{QStringLiteral("s1"), {}}.toJson();
        ADD_FAILURE() << "no error";
    } catch (const ArgumentError &error) {
        EXPECT_TRUE(error.userMessage().contains(QStringLiteral("Falta el cajón de la moneda principal")));
    }
}

// The recording step adds the shift's own figures and the drawer's checks; a note made only of
// checks arrived after the other keys, and stays last.
TEST(ShiftClosed, writesTheRecordedCloseInItsOrder)
{
    DrawerCount pesos(CurrencyCatalog::mxn(), 1000);
    pesos.setPieces({50000, DenominationKind::bill}, 1);
    const std::string counts =
        R"("counts":[{"currency":"MXN","countedCash":50000,"expectedCash":1000,"denominations":[{"value":50000,"kind":"bill","count":1}]}])";
    struct Row
    {
        const char *name;
        const char *note;
        QStringList checks;
        std::string tail;
    };
    // The tail shows where the note lands. Trimmed note and checks are joined by single spaces
    // ahead of floatLeft; with a blank note, the checks form the note by themselves and no leading
    // space remains.
    const Row rows[] = {
        {"no note", "", {}, R"("floatLeft":500,"cashierId":"c1","cashierName":"Ana"})"},
        {"the cashier's note",
         " cuadró ",
         {},
         R"("note":"cuadró","floatLeft":500,"cashierId":"c1","cashierName":"Ana"})"},
        {"note and checks",
         "cuadró",
         {QStringLiteral("Revisión 1."), QStringLiteral("Revisión 2.")},
         R"("note":"cuadró Revisión 1. Revisión 2.","floatLeft":500,"cashierId":"c1","cashierName":"Ana"})"},
        {"checks alone",
         " ",
         {QStringLiteral("Revisión 1.")},
         R"("floatLeft":500,"cashierId":"c1","cashierName":"Ana","note":"Revisión 1."})"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ShiftClosed closed{QStringLiteral("s1"), {pesos}, QString::fromUtf8(row.note)};
        // 900 and 1200 differ from the drawer's 50000 and 1000, which shows that figures set on
        // the close win over those taken from the primary count.
        closed.countedCash = 900;
        closed.expectedCash = 1200;
        closed.floatLeft = 500;
        closed.cashierId = QStringLiteral("c1");
        closed.cashierName = QStringLiteral("Ana");
        closed.drawerChecks = row.checks;
        EXPECT_EQ(closed.toJson().dump(),
                  R"({"shiftId":"s1","countedCash":900,"expectedCash":1200,)" + counts + "," + row.tail);
    }
}

TEST(ShiftClosed, readsBackWhatItWroteAndToleratesAnOlderClose)
{
    ShiftClosed closed{
        QStringLiteral("s1"), {DrawerCount(CurrencyCatalog::mxn(), 700)}, QStringLiteral("ok")};
    closed.floatLeft = 300;
    closed.cashierName = QStringLiteral("Ana");
    const std::vector<CapturedRate> rates = {
        {ExchangeRate{QStringLiteral("EUR"), 2010}, std::nullopt},
        {ExchangeRate{QStringLiteral("USD"), 1740},
         Timestamp::parseIso(QStringLiteral("2026-03-02T08:05:00.25Z"))}};
    closed.exchangeRates = rates;
    closed.leftInDrawer = {{QStringLiteral("MXN"), 300}, {QStringLiteral("USD"), 2000}};
    const ShiftClosedReading read = ShiftClosedReading::fromJson(closed.toJson());
    EXPECT_EQ(read.exchangeRates, rates);
    const std::map<QString, qint64> bothDrawers{{QStringLiteral("MXN"), 300}, {QStringLiteral("USD"), 2000}};
    // Both currencies come back although MXN alone is passed: the argument names the primary
    // currency, and matters when the payload carries just a float.
    EXPECT_EQ(read.drawerLeft(QStringLiteral("MXN")), bothDrawers);
    EXPECT_EQ(read.shiftId, QStringLiteral("s1"));
    EXPECT_EQ(read.countedCash, 0);
    EXPECT_EQ(read.expectedCash, 700);
    EXPECT_EQ(read.floatLeft, 300);
    EXPECT_EQ(read.note, QStringLiteral("ok"));
    EXPECT_EQ(read.cashierName, QStringLiteral("Ana"));
    EXPECT_FALSE(read.cashierId);

    // An empty shiftId reads as absent, 1500.5 loses its fraction, and an empty counts list is
    // accepted here although writing such a close throws.
    const ShiftClosedReading older =
        ShiftClosedReading::fromJson(parseJson(R"({"shiftId":"","countedCash":1500.5,"counts":[]})"));
    EXPECT_FALSE(older.shiftId);
    EXPECT_EQ(older.countedCash, 1500);
    EXPECT_FALSE(older.floatLeft);
    EXPECT_TRUE(older.exchangeRates.empty());
    EXPECT_FALSE(older.drawerLeft(QStringLiteral("MXN"))) << "a close that says nothing of the drawer";
    // With no per-drawer amounts, the 500 is filed under the currency passed in.
    const std::map<QString, qint64> floatAlone{{QStringLiteral("MXN"), 500}};
    EXPECT_EQ(ShiftClosedReading::fromJson(parseJson(R"({"shiftId":"s3","floatLeft":500})"))
                  .drawerLeft(QStringLiteral("MXN")),
              floatAlone)
        << "a close recorded before the drawers were carried leaves its float in the primary one";

    // The bare string is skipped, 1740.9 is cut to 1740 rather than rounded to 1741, and an
    // unreadable capture time drops the time but keeps the rate.
    const ShiftClosedReading odd = ShiftClosedReading::fromJson(parseJson(
        R"({"shiftId":"s2","exchangeRates":["USD",{"currency":"USD","rate":1740.9,"capturedAt":"ayer"}]})"));
    EXPECT_EQ(odd.exchangeRates,
              (std::vector<CapturedRate>{{ExchangeRate{QStringLiteral("USD"), 1740}, std::nullopt}}));
}

TEST(ShiftOpened, writesItsKeysInOrderAndReadsThemBack)
{
    Shift shift;
    shift.id = QStringLiteral("s1");
    shift.cashierId = QStringLiteral("c1");
    shift.cashierName = QStringLiteral("Ana");
    shift.openingFloat = 50000;
    const ShiftOpened plain = ShiftOpened::of(shift, QStringLiteral("MXN"), {}, std::nullopt);
    EXPECT_EQ(
        plain.toJson().dump(),
        R"({"shiftId":"s1","openingFloat":50000,"currency":"MXN","cashierId":"c1","cashierName":"Ana"})");

    const ShiftOpened full =
        ShiftOpened::of(shift, QStringLiteral("MXN"), {ExchangeRate{QStringLiteral("USD"), 1750}}, 42000);
    EXPECT_EQ(full.toJson().dump(),
              R"({"shiftId":"s1","openingFloat":50000,"currency":"MXN","cashierId":"c1","cashierName":"Ana",)"
              R"("exchangeRates":[{"currency":"USD","rate":1750}],"expectedFloat":42000})");
    const ShiftOpened read = ShiftOpened::fromJson(full.toJson());
    EXPECT_EQ(read.toJson(), full.toJson());

    // An entry without a currency and a bare string are dropped, leaving EUR alone; the absent
    // openingFloat becomes 0, whereas the absent expectedFloat stays empty.
    const ShiftOpened odd = ShiftOpened::fromJson(
        parseJson(R"({"shiftId":"s2","exchangeRates":[{"rate":5},"USD",{"currency":"EUR","rate":2000}]})"));
    EXPECT_EQ(odd.openingFloat, 0);
    // Stops the test here on a wrong size, because front() on an empty vector is undefined.
    ASSERT_EQ(odd.exchangeRates.size(), 1U);
    EXPECT_EQ(odd.exchangeRates.front().currency, QStringLiteral("EUR"));
    EXPECT_FALSE(odd.expectedFloat);
}
