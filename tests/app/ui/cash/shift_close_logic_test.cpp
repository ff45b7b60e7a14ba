/*
 * Checks the arithmetic and wording behind a shift close, mostly without a full screen. The
 * denomination grid tests type into real tiles and read the total from the DrawerCount that the
 * grid writes to. The ShiftCloseLogic tests follow the order of a close: count and confirm the
 * currencies, call beginClose(), then take the result with accept(). The remaining tests cover the
 * payload built from that result and the Spanish clock, date and list texts. Amounts are whole
 * cents, so 50000 is 500.00.
 */
#include "ui/cash/shift_close_logic.h"

#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/word_lists.h"
#include "ui/cash/cash_texts.h"
#include "ui/cash/denomination_grid.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The breakdown lines stay empty, since these tests look at amounts and texts rather than at the
// drawer's history. Without maxAfterCut the drawer has no limit on what may stay in it.
DrawerToClose drawerOf(const Currency &currency, qint64 expected,
                       std::optional<qint64> maxAfterCut = std::nullopt)
{
    return DrawerToClose{currency, expected, {}, maxAfterCut};
}

// Two drawers make steps 0 and 1 the currencies and step 2 the close. Pesos come first and are the
// drawer that the typed float, 50000 at the start, applies to.
ShiftCloseLogic pesosAndDollars(bool blind = false)
{
    return ShiftCloseLogic(
        {drawerOf(CurrencyCatalog::mxn(), 150000), drawerOf(CurrencyCatalog::usd(), 12000)}, 50000, blind,
        true);
}

// Replaces what the field holds instead of adding to it, so a tile can be typed into twice within
// one row of a test.
void type(DenominationGrid &grid, const QString &tileKey, const QString &text)
{
    auto *tile = grid.findChild<DenominationTile *>(tileKey);
    ASSERT_NE(tile, nullptr) << tileKey.toStdString();
    auto *input = tile->findChild<QLineEdit *>();
    input->setFocus();
    input->selectAll();
    // Typing an empty text sends no key at all, so the selected content has to be deleted
    // explicitly to empty the field.
    if (text.isEmpty()) {
        QTest::keyClick(input, Qt::Key_Backspace);
    }
    QTest::keyClicks(input, text);
}

} // namespace

TEST(DenominationGrid, sumsWhatIsTypedPerCurrency)
{
    struct Piece
    {
        const char *tile;
        const char *typed;
    };
    struct Row
    {
        const char *name;
        Currency currency;
        std::vector<Piece> pieces;
        qint64 counted;
    };
    // The tile key carries currency, kind and value, which keeps the 20 peso bill apart from the
    // 20 peso coin: 1 × 2000 and 4 × 2000 are added separately. In the emptied row, 4 pieces are
    // typed and then deleted, so the total returns to 0. In the last row the field keeps the first
    // five digits, 12345, and 12345 × 10 gives 123450.
    const Row rows[] = {
        {"pesos: three 500 bills", CurrencyCatalog::mxn(), {{"MXN-bill-50000", "3"}}, 150000},
        {"pesos: bills and coins, 20 bill and 20 coin apart",
         CurrencyCatalog::mxn(),
         {{"MXN-bill-50000", "3"},
          {"MXN-coin-1000", "2"},
          {"MXN-bill-2000", "1"},
          {"MXN-coin-2000", "4"},
          {"MXN-coin-50", "3"}},
         150000 + 2000 + 2000 + 8000 + 150},
        {"dollars: cents coins",
         CurrencyCatalog::usd(),
         {{"USD-bill-10000", "1"}, {"USD-coin-25", "3"}, {"USD-coin-1", "7"}},
         10000 + 75 + 7},
        {"emptied again", CurrencyCatalog::mxn(), {{"MXN-bill-10000", "4"}, {"MXN-bill-10000", ""}}, 0},
        {"a typed 0 counts nothing", CurrencyCatalog::mxn(), {{"MXN-coin-500", "0"}}, 0},
        {"a sixth digit is refused", CurrencyCatalog::mxn(), {{"MXN-coin-10", "123456"}}, qint64{12345} * 10},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DrawerCount count(row.currency, 0);
        int changes = 0;
        std::vector<Denomination> all = row.currency.bills();
        const auto coins = row.currency.coins();
        all.insert(all.end(), coins.begin(), coins.end());
        // The grid works on the caller's count, not on a copy, so the total can be read from count
        // afterwards. The callback must outlive no more than this round, as it captures the local
        // counter by reference.
        DenominationGrid grid(count, all, true, [&] { ++changes; });
        grid.resize(900, 600);
        for (const Piece &piece : row.pieces) {
            type(grid, QString::fromLatin1(piece.tile), QString::fromLatin1(piece.typed));
        }
        EXPECT_EQ(count.counted(), row.counted);
        // Checked on the zero rows too: a typed 0 is still reported as a change, although the
        // total stays 0. The exact number of calls is left open because each keystroke may report
        // its own.
        EXPECT_GT(changes, 0);
    }
}

TEST(DenominationGrid, showsSubtotalsAndFaceValues)
{
    DrawerCount count(CurrencyCatalog::mxn(), 0);
    DenominationGrid grid(count, CurrencyCatalog::mxn().bills(), true, {});
    // 3 × 50000 = 150000, shown as a subtotal with the currency code, while the face value on the
    // same tile drops both code and cents.
    type(grid, QStringLiteral("MXN-bill-50000"), QStringLiteral("3"));
    auto *tile = grid.findChild<DenominationTile *>(QStringLiteral("MXN-bill-50000"));
    const auto labels = tile->findChildren<LTextLabel *>();
    QStringList texts;
    for (const LTextLabel *label : labels) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("$500")));
    EXPECT_TRUE(texts.contains(QStringLiteral("$1,500.00 MXN")));

    // Face values keep two decimals only below one whole unit: 100 cents reads US$1, 50 cents
    // reads US$0.50. The joined text also fixes the catalog's order, from the largest value to the
    // smallest.
    QStringList faces;
    for (const Denomination &denomination : CurrencyCatalog::usd().denominations) {
        faces << denominationLabel(CurrencyCatalog::usd(), denomination);
    }
    EXPECT_EQ(faces.join(QLatin1Char(' ')),
              QStringLiteral("US$100 US$50 US$20 US$10 US$5 US$1 US$0.50 US$0.25 US$0.10 US$0.05 US$0.01"));
}

// A subtotal is never cut short: on tiles too narrow for the amount with its code the grid shows
// the whole amounts without the code ("$500.00 M…" before).
TEST(DenominationGrid, narrowTilesShowTheWholeSubtotalsWithoutTheirCode)
{
    DrawerCount count(CurrencyCatalog::mxn(), 0);
    DenominationGrid grid(count, CurrencyCatalog::mxn().bills(), false, {});
    grid.resize(1400, 400);
    grid.show();
    type(grid, QStringLiteral("MXN-bill-50000"), QStringLiteral("12"));
    struct Row
    {
        int width;
        const char *counted;
        const char *empty;
    };
    // 12 × 50000 = 600000, or $6,000.00. The second tile holds nothing and its short $0.00 could
    // fit with the code, yet it has to drop it along with the wide one, so the choice is made for
    // the whole grid.
    for (const Row &row : {Row{1400, "$6,000.00 MXN", "$0.00 MXN"}, Row{170, "$6,000.00", "$0.00"}}) {
        SCOPED_TRACE(row.width);
        grid.resize(row.width, 400);
        // The new width reaches the tiles through posted layout events, and handling one round can
        // post another, so several rounds run before the texts are read.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::processEvents();
        }
        EXPECT_EQ(grid.findChild<DenominationTile *>(QStringLiteral("MXN-bill-50000"))->subtotalText(),
                  QString::fromLatin1(row.counted));
        EXPECT_EQ(grid.findChild<DenominationTile *>(QStringLiteral("MXN-bill-20000"))->subtotalText(),
                  QString::fromLatin1(row.empty))
            << "every tile of the grid reads the same way";
    }
}

TEST(DenominationGrid, aResetByTheOwnerClearsTheFields)
{
    DrawerCount count(CurrencyCatalog::mxn(), 0);
    DenominationGrid grid(count, CurrencyCatalog::mxn().bills(), true, {});
    type(grid, QStringLiteral("MXN-bill-20000"), QStringLiteral("2"));
    // The owner changes the count directly, past the field, and refresh() then brings the field in
    // line. Zero pieces show as an empty field, not as a typed 0.
    count.setPieces(Denomination{20000, DenominationKind::bill}, 0);
    grid.refresh();
    EXPECT_TRUE(grid.findChild<DenominationTile *>(QStringLiteral("MXN-bill-20000"))->fieldText().isEmpty());
}

// The arguments are the available width, the smallest tile width and a flag that lowers the upper
// limit from 8 columns to 6. Gaps are 9 wide, so 8 × 66 + 7 × 9 = 591 is the exact fit for 8
// columns, and 3 × 84 + 2 × 9 = 270 for 3. At 70 not even two tiles of 66 fit, but 2 is the lower
// limit.
TEST(DenominationGrid, fitsAsManyColumnsAsTheWidthAllows)
{
    EXPECT_EQ(denominationGridColumns(8 * 66 + 7 * 9, 66, false), 8);
    EXPECT_EQ(denominationGridColumns(2000, 66, false), 8);
    EXPECT_EQ(denominationGridColumns(2000, 84, true), 6);
    EXPECT_EQ(denominationGridColumns(70, 66, false), 2);
    EXPECT_EQ(denominationGridColumns(3 * 84 + 2 * 9, 84, true), 3);
}

TEST(ShiftCloseLogic, onePrimaryDrawerClosesFromTheStart)
{
    ShiftCloseLogic logic({drawerOf(CurrencyCatalog::mxn(), 150000)}, 50000, false, false);
    EXPECT_EQ(logic.mainButtonLabel(), QStringLiteral("Cerrar turno"));
    EXPECT_EQ(logic.hintText(), QStringLiteral("Al cerrar se pide tu PIN, o el de un administrador."));
    EXPECT_EQ(logic.nextButtonTitle(), QStringLiteral("Listo: revisa y cierra"));
    // A lone drawer needs no confirmation before beginClose(). Once accept() has handed the result
    // over, beginClose() refuses, which keeps one shift from being closed twice.
    ASSERT_TRUE(logic.beginClose());
    const ShiftCloseResult result = logic.accept();
    EXPECT_TRUE(result.print) << "without a printer the report is asked for anyway";
    EXPECT_FALSE(logic.beginClose()) << "a close is handed out once";
}

TEST(ShiftCloseLogic, walksThroughEachCurrencyBeforeClosing)
{
    ShiftCloseLogic logic = pesosAndDollars();
    EXPECT_EQ(logic.mainButtonLabel(), QStringLiteral("Contar dólares"));
    EXPECT_EQ(logic.hintText(), QStringLiteral("Cuenta cada moneda; al terminar se pide tu PIN."));
    EXPECT_EQ(logic.nextButtonTitle(), QStringLiteral("Ahora cuenta los dólares"));
    EXPECT_EQ(logic.nextButtonHint(), QStringLiteral("Falta esta moneda para poder cerrar"));

    // Confirms the drawer being counted and moves to the next one. Nothing was typed, so step 0
    // reads as counted with $0.00: an empty drawer is a valid count, and confirmation is what
    // marks it done.
    logic.countNextPending();
    EXPECT_EQ(logic.step(), 1);
    EXPECT_EQ(logic.mainButtonLabel(), QStringLiteral("Cerrar turno"));
    EXPECT_EQ(logic.stepSubtitle(0), QStringLiteral("Contado · $0.00 MXN"));
    EXPECT_EQ(logic.stepSubtitle(1), QStringLiteral("Contando · US$0.00 USD"));
    EXPECT_EQ(logic.stepSubtitle(2), QStringLiteral("Con tu PIN"));

    // Going to the close step directly does not confirm the dollars, so the main button still asks
    // for them. With no currency of its own, the close step shows the first drawer in the panel.
    logic.goToStep(logic.closeStep());
    EXPECT_EQ(logic.mainButtonLabel(), QStringLiteral("Contar dólares"));
    EXPECT_EQ(logic.panelDrawer(), 0);
}

TEST(ShiftCloseLogic, jumpingToTheCloseStepFirstAsksForEveryCurrency)
{
    ShiftCloseLogic logic = pesosAndDollars();
    logic.goToStep(logic.closeStep());
    EXPECT_EQ(logic.mainButtonLabel(), QStringLiteral("Contar pesos y dólares"));
    // From the close step this goes back to the first unconfirmed drawer and confirms nothing on
    // the way, unlike the same call made while a drawer is being counted.
    logic.countNextPending();
    EXPECT_EQ(logic.step(), 0);
    EXPECT_FALSE(logic.isConfirmed(0));
}

TEST(ShiftCloseLogic, readsTheFloatLeftAsEveryTypedAmount)
{
    struct Row
    {
        const char *typed;
        std::optional<qint64> cap;
        qint64 floatLeft;
    };
    // A comma before three digits groups thousands, so "1,500" is 150000, while one before two
    // digits is a decimal mark, so "500,50" is 50050. Text that is no valid amount, or a negative
    // one, leaves 0. With a cap, 200000 typed comes down to 100000.
    const Row rows[] = {{"500.00", std::nullopt, 50000}, {"1,500", std::nullopt, 150000},
                        {"500,50", std::nullopt, 50050}, {"", std::nullopt, 0},
                        {".", std::nullopt, 0},          {"-20", std::nullopt, 0},
                        {"2,000.00", 100000, 100000},    {"1,2,3", std::nullopt, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        ShiftCloseLogic logic({drawerOf(CurrencyCatalog::mxn(), 150000, row.cap)}, 50000, false, true);
        EXPECT_EQ(logic.floatText(), QStringLiteral("500.00"));
        // Counted well above every float typed here: only the typing decides.
        logic.count(0).setPieces(Denomination{100000, DenominationKind::bill}, 5);
        logic.setFloatText(QString::fromLatin1(row.typed));
        EXPECT_EQ(logic.floatLeft(), row.floatLeft);
    }
}

TEST(ShiftCloseLogic, leavesTheFloatUpToWhatWasCountedAndForeignCashUpToItsLimit)
{
    ShiftCloseLogic logic(
        {drawerOf(CurrencyCatalog::mxn(), 150000), drawerOf(CurrencyCatalog::usd(), 12000, 5000)}, 50000,
        false, true);
    // Pesos: 2 × 20000 = 40000 is under the float of 50000, so it all stays and nothing is
    // withdrawn. Dollars: 10000 + 2 × 1000 = 12000, of which the limit lets 5000 stay and 7000 is
    // withdrawn.
    logic.count(0).setPieces(Denomination{20000, DenominationKind::bill}, 2);
    logic.count(1).setPieces(Denomination{10000, DenominationKind::bill}, 1);
    logic.count(1).setPieces(Denomination{1000, DenominationKind::bill}, 2);

    EXPECT_EQ(logic.leftIn(0), 40000);
    EXPECT_EQ(logic.withdrawalOf(0), 0);
    EXPECT_EQ(logic.leftIn(1), 5000);
    EXPECT_EQ(logic.withdrawalOf(1), 7000);

    // With two drawers, both are confirmed before beginClose() is asked to let the close through.
    logic.confirmCurrent();
    logic.confirmCurrent();
    ASSERT_TRUE(logic.beginClose());
    const ShiftCloseResult result = logic.accept();
    EXPECT_EQ(result.floatLeft, 40000) << "the float left is what the drawer keeps, never more";
    EXPECT_EQ(result.leftInDrawer, (std::vector<std::pair<QString, qint64>>{{QStringLiteral("MXN"), 40000},
                                                                            {QStringLiteral("USD"), 5000}}));
    EXPECT_EQ(logic.summaryPill(1), QStringLiteral("Cuadra"));
}

TEST(ShiftCloseLogic, theFloatLeftIsNeverMoreThanWhatWasCounted)
{
    struct Row
    {
        const char *name;
        int hundreds;
        const char *typed;
        std::optional<qint64> cap;
        qint64 floatLeft;
        qint64 withdrawal;
        const char *limitLine;
    };
    // The smallest of count, typed float and business rule stays, and the line names whichever one
    // cut the typed amount. The small pieces add up to 8500; six bills of 20000 bring that to
    // 128500, so a float of 50000 withdraws 78500 and a rule of 20000 withdraws 108500. In the
    // second row both limits lie under the float, and the count wins with 8500 against 20000. The
    // line stays empty when nothing was cut.
    const Row rows[] = {{"less counted than the float", 0, "500.00", std::nullopt, 8500, 0,
                         "Se deja lo que contaste: $85.00 MXN"},
                        {"less counted than the float and the rule", 0, "500.00", 20000, 8500, 0,
                         "Se deja lo que contaste: $85.00 MXN"},
                        {"more counted than the float", 6, "500.00", std::nullopt, 50000, 78500, ""},
                        {"the business rule below both", 6, "500.00", 20000, 20000, 108500,
                         "Se pueden dejar hasta $200.00 MXN (regla del negocio)"},
                        {"nothing typed", 6, "", std::nullopt, 0, 128500, ""}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ShiftCloseLogic logic({drawerOf(CurrencyCatalog::mxn(), 150000, row.cap)}, 50000, false, true);
        logic.count(0).setPieces(Denomination{5000, DenominationKind::bill}, 1);
        logic.count(0).setPieces(Denomination{2000, DenominationKind::bill}, 1);
        logic.count(0).setPieces(Denomination{1000, DenominationKind::coin}, 1);
        logic.count(0).setPieces(Denomination{500, DenominationKind::coin}, 1);
        // Despite its name, hundreds is the number of 200 peso bills.
        logic.count(0).setPieces(Denomination{20000, DenominationKind::bill}, row.hundreds);
        logic.setFloatText(QString::fromLatin1(row.typed));
        EXPECT_EQ(logic.floatLeft(), row.floatLeft);
        EXPECT_EQ(logic.withdrawalOf(0), row.withdrawal);
        EXPECT_EQ(logic.floatLimitText(), QString::fromUtf8(row.limitLine));
        ASSERT_TRUE(logic.beginClose());
        const ShiftCloseResult result = logic.accept();
        EXPECT_EQ(result.floatLeft, result.leftInDrawer.at(0).second)
            << "the closing event and the next shift's drawer read the same float";
    }
}

TEST(ShiftCloseLogic, aBlindCutShowsNoDifference)
{
    ShiftCloseLogic logic = pesosAndDollars(true);
    // 100000 counted against 150000 expected is 50000 short. The blind cut must not let that show
    // anywhere, so its note prompt stays neutral and its pill says just that the drawer was
    // counted; the open cut words both after the shortage.
    logic.count(0).setPieces(Denomination{100000, DenominationKind::bill}, 1);
    EXPECT_EQ(logic.noteHint(), QStringLiteral("Nota del corte (opcional)"));
    // Pieces are already entered here, but the pill waits for the confirmation.
    EXPECT_EQ(logic.summaryPill(0), QStringLiteral("Todavía no se cuenta"));
    logic.confirmCurrent();
    EXPECT_EQ(logic.summaryPill(0), QStringLiteral("Contado"));

    ShiftCloseLogic open = pesosAndDollars(false);
    open.count(0).setPieces(Denomination{100000, DenominationKind::bill}, 1);
    EXPECT_EQ(open.noteHint(), QStringLiteral("¿Sabes por qué faltó? (opcional)"));
    open.confirmCurrent();
    EXPECT_EQ(open.summaryPill(0), QStringLiteral("Faltan $500.00 MXN"));
}

TEST(ShiftCloseResult, buildsTheClosedPayload)
{
    ShiftCloseResult result;
    // The second argument is not counted cash: with no pieces set, countedCash is 0 and the
    // denominations are empty. A note of blanks is left out of the payload, and a result without a
    // single drawer cannot be turned into one.
    result.counts.emplace_back(CurrencyCatalog::mxn(), 150000);
    result.note = QStringLiteral("   ");
    const Json payload = result.toPayload(QStringLiteral("turno-1"));
    EXPECT_FALSE(payload.contains("note"));
    EXPECT_EQ(payload["countedCash"], 0);
    EXPECT_TRUE(payload["counts"][0]["denominations"].empty());
    EXPECT_THROW(ShiftCloseResult{}.toPayload(QStringLiteral("turno-1")), ArgumentError);
}

TEST(CashTexts, writeTheClockAndTheDateInSpanish)
{
    const QDate monday(2025, 5, 5);
    struct Row
    {
        QTime time;
        const char *hour;
    };
    // Covers the edges of the 12-hour clock: hour 0 and hour 12 both read 12, and 15:07 becomes
    // 3:07 in the afternoon with its minutes still two digits wide.
    const Row rows[] = {{QTime(0, 0), "12:00 a. m."},
                        {QTime(0, 5), "12:05 a. m."},
                        {QTime(12, 0), "12:00 p. m."},
                        {QTime(15, 7), "3:07 p. m."},
                        {QTime(23, 59), "11:59 p. m."}};
    for (const Row &row : rows) {
        EXPECT_EQ(cashHour(QDateTime(monday, row.time)), QString::fromUtf8(row.hour));
    }
    EXPECT_EQ(formatShiftDate(QDateTime(monday, QTime(9, 5))),
              QStringLiteral("Lunes 5 de mayo · 9:05 a. m."));
    EXPECT_EQ(joinSpanish({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
              QStringLiteral("a, b y c"));
}
