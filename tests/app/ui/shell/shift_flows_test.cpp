/*
 * These tests open a cashier shift, put sales and cash movements through a register, close the
 * shift, and then check that the journal, the recorded events and the drawer's remembered balance
 * tell the same story. recordShiftOpening supplies the shift that sales, movements and drawer
 * checks refer to by id, and recordShiftClose turns the counted pieces into a closed shift, a
 * closing event and, where cash is missing, a shortage movement. Tests based on the fixture share
 * its one register across their table rows, so row order can matter. Amounts are whole hundredths:
 * 50000 is 500.00.
 */
#include "data/cash/cash_movement_book.h"
#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/drawer/drawer_repository.h"
#include "data/events/event_store_sqlite.h"
#include "data/history/sale_history_repository.h"
#include "data/sales/sale_recorder.h"
#include "data/shifts/shift_repository.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "domain/cash/drawer_count.h"
#include "domain/sale/cart.h"
#include "session/register_groups.h"
#include "support/sale_test_register.h"
#include "ui/cash/cash_ledger.h"
#include "ui/cash/cash_screen_logic.h"
#include "ui/shell/sale_feed.h"
#include "ui/shell/shift_close_recording.h"
#include "ui/shell/shift_opening.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

Currency dollars()
{
    // The lookup result is dereferenced without a check, so the catalog must contain USD.
    return *CurrencyCatalog::byCode(QStringLiteral("USD"));
}

Payment paid(const char *method, qint64 amount)
{
    // Fields other than method and amount keep their defaults; change is not set here but passed
    // separately in SaleToRecord.
    Payment payment;
    payment.method = QString::fromUtf8(method);
    payment.amount = amount;
    return payment;
}

// The primary drawer counted with one piece of each given value.
DrawerCount counted(const Currency &currency, qint64 expected, std::initializer_list<qint64> values)
{
    DrawerCount count(currency, expected);
    // A repeated value adds another piece, so {50000, 2000} counts 52000 and {2000, 2000} would
    // count 4000. A value that matches no denomination adds nothing, which would quietly lower the
    // total, so callers must pass face values the currency has.
    for (const qint64 value : values) {
        for (const Denomination &denomination : currency.denominations) {
            if (denomination.value == value) {
                count.setPieces(denomination, count.piecesOf(denomination) + 1);
                // Stopping at the first match keeps one requested value to one piece, even if two
                // denominations had the same face value.
                break;
            }
        }
    }
    return count;
}

// Sets up a register whose primary currency is MXN with USD as the foreign one, plus a cashier to
// sign the shifts. The members are constructed before the constructor body runs, so the register
// is ready when the currencies are saved.
struct ShiftFlowsTest : ::testing::Test
{
    ShiftFlowsTest()
    {
        shop.reg->currencies().saveCurrencies(
            CurrencySetup{*CurrencyCatalog::byCode(QStringLiteral("MXN")), {dollars()}});
    }

    // Nothing in these tests sends events, so the unsent ones serve as the whole log, in the order
    // they were recorded.
    std::vector<Event> recorded() { return shop.reg->events().unsent(); }

    std::vector<Event> recordedOf(EventType type)
    {
        std::vector<Event> found;
        for (const Event &event : recorded()) {
            if (event.type() == type) {
                found.push_back(event);
            }
        }
        return found;
    }

    // Reads the currency back from the register, so counts are built from the denominations it has
    // stored.
    Currency primary() { return shop.reg->currencies().readCurrencies().primary; }

    SaleTestRegister shop;
    Cashier ana = [] {
        Cashier cashier;
        cashier.id = QStringLiteral("c-ana");
        cashier.name = QStringLiteral("Ana");
        cashier.role = CashierRole::cashier;
        return cashier;
    }();
};

} // namespace

TEST_F(ShiftFlowsTest, anOpeningWithADollarFloatRecordsItsRateAndADeposit)
{
    const Shift shift =
        recordShiftOpening(*shop.reg, ana, 50000, {OpeningForeignCash{dollars(), 5000, 1725}});

    const std::vector<Event> opened = recordedOf(EventType::shiftOpened);
    ASSERT_EQ(opened.size(), 1U);
    // Comparing the dumped text fixes the order of the keys as well as their values. There is no
    // expectedFloat key because no earlier balance of the drawer is known.
    EXPECT_EQ(QString::fromStdString(opened[0].payload().dump()),
              QStringLiteral(R"({"shiftId":"%1","openingFloat":50000,"currency":"MXN","cashierId":"c-ana",)"
                             R"("cashierName":"Ana","exchangeRates":[{"currency":"USD","rate":1725}]})")
                  .arg(shift.id));

    // Only the foreign float becomes a cash movement. The peso float of 50000 is part of the
    // opening itself, which is why a single row is expected.
    const std::vector<CashMovement> movements = shop.reg->cashMovements().ofShift(shift.id);
    ASSERT_EQ(movements.size(), 1U);
    EXPECT_EQ(movements[0].type, CashMovementType::deposit);
    EXPECT_EQ(movements[0].amount, 5000);
    EXPECT_EQ(movements[0].currency, QStringLiteral("USD"));
    EXPECT_EQ(cashMovementReasonKey(movements[0].reason), QStringLiteral("change_fund"));
    const std::vector<Event> deposits = recordedOf(EventType::registerCashMovement);
    ASSERT_EQ(deposits.size(), 1U);
    // The stored movement carries the id of the event that announced it, which ties the ledger row
    // to the log.
    EXPECT_EQ(movements[0].eventId, deposits[0].id());
    EXPECT_EQ(shop.reg->cashMovements().balance(shift.id, QStringLiteral("USD")), 5000);
    EXPECT_EQ(shop.reg->cashMovements().balance(shift.id), 50000) << "the peso drawer holds its float only";
}

TEST_F(ShiftFlowsTest, anOpeningNamesRatesAndTheDrawerLeftOnlyWhenThereAreAny)
{
    struct Row
    {
        const char *name;
        std::optional<std::map<QString, qint64>> leftBefore;
        std::vector<OpeningForeignCash> foreign;
        bool hasRates;
        std::optional<qint64> expectedFloat;
        size_t movements;
    };
    // The rows build on each other: the first needs a drawer with no known balance, the second
    // sets 120000, and the third still expects that figure although it sets none itself.
    const Row rows[] = {
        {"first shift of the installation", std::nullopt, {}, false, std::nullopt, 0},
        {"drawer left by the last close",
         std::map<QString, qint64>{{QStringLiteral("MXN"), 120000}},
         {},
         false,
         120000,
         0},
        {"a float under a cent is skipped, its rate kept",
         std::nullopt,
         {OpeningForeignCash{dollars(), 0, 1700}},
         true,
         120000,
         0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.leftBefore) {
            shop.reg->drawer().setBalance(*row.leftBefore, QStringLiteral("Luz"));
        }
        const Shift shift = recordShiftOpening(*shop.reg, ana, 50000, row.foreign);
        // Openings from earlier rows stay in the log, so the last one is the one just made.
        const Json payload = recordedOf(EventType::shiftOpened).back().payload();
        EXPECT_EQ(payload.contains("exchangeRates"), row.hasRates);
        EXPECT_EQ(payload.contains("expectedFloat"), row.expectedFloat.has_value());
        if (row.expectedFloat) {
            EXPECT_EQ(payload["expectedFloat"].get<qint64>(), *row.expectedFloat);
        }
        EXPECT_EQ(shop.reg->cashMovements().ofShift(shift.id).size(), row.movements);
        // Closing through the repository leaves no shift open for the next row and does not touch
        // the drawer's remembered balance, so 120000 survives into the third row. A close through
        // recordShiftClose would have replaced it.
        shop.reg->shifts().close(shift.id, 50000);
    }
}

TEST_F(ShiftFlowsTest, theBreakdownSumsTheJournalByKind)
{
    const auto entry = [](qint64 amount, const char *kind) {
        return JournalEntry{amount, Timestamp::fromMicros(0), QString::fromUtf8(kind), std::nullopt};
    };
    struct Row
    {
        const char *name;
        std::vector<JournalEntry> journal;
        std::vector<DrawerLine> expected;
    };
    // Lines follow a fixed order, money in before money out, not the order of the journal: in the
    // last row the movements come before the sale, yet the sale is listed first. Kinds with no
    // entries get no line, and a forwarded balance takes the same label as an opening. The last
    // row's lines add up to 50200 while its journal adds up to 49700; the 500 between them is the
    // omitted shortage.
    const Row rows[] = {
        {"the opening alone", {entry(50000, "opening")}, {{QStringLiteral("Fondo inicial"), 50000}}},
        {"a refund goes out",
         {entry(50000, "opening"), entry(-15000, "refund")},
         {{QStringLiteral("Fondo inicial"), 50000},
          {QStringLiteral("Devoluciones"), -15000, DrawerLineTone::outflow, true}}},
        {"movements split by sign, shortages left out",
         {entry(30000, "balance_forward"), entry(20000, "movement"), entry(-10000, "movement"),
          entry(-500, "shortage"), entry(8200, "sale"), entry(3000, "credit_payment"), entry(-1000, "void")},
         {{QStringLiteral("Fondo inicial"), 30000},
          {QStringLiteral("Ventas en efectivo"), 8200, DrawerLineTone::inflow, true},
          {QStringLiteral("Abonos de clientes"), 3000, DrawerLineTone::inflow, true},
          {QStringLiteral("Entradas"), 20000, DrawerLineTone::inflow, true},
          {QStringLiteral("Cancelaciones"), -1000, DrawerLineTone::outflow, true},
          {QStringLiteral("Salidas"), -10000, DrawerLineTone::outflow, true}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<DrawerLine> lines = journalBreakdown(row.journal);
        // Must stop the test on a mismatch, because the loop below indexes both vectors by the
        // same position.
        ASSERT_EQ(lines.size(), row.expected.size());
        for (size_t index = 0; index < lines.size(); ++index) {
            EXPECT_EQ(lines[index].label, row.expected[index].label);
            EXPECT_EQ(lines[index].amount, row.expected[index].amount);
            EXPECT_EQ(lines[index].tone, row.expected[index].tone);
            EXPECT_EQ(lines[index].signedAmount, row.expected[index].signedAmount);
        }
    }
}

TEST_F(ShiftFlowsTest, aDollarDrawerShowsItsFloatAmongTheDeposits)
{
    const Shift shift =
        recordShiftOpening(*shop.reg, ana, 50000, {OpeningForeignCash{dollars(), 5000, 1725}});
    const std::vector<DrawerLine> lines =
        summaryBreakdown(shop.reg->cashMovements().summary(shift.id, QStringLiteral("USD")));
    // The opening line stays even at zero, since the dollars came in as a deposit and not as an
    // opening balance. The 5000 therefore shows under the entries.
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].label, QStringLiteral("Fondo inicial"));
    EXPECT_EQ(lines[0].amount, 0);
    EXPECT_EQ(lines[1].label, QStringLiteral("Entradas"));
    EXPECT_EQ(lines[1].amount, 5000);
}

TEST(ShiftCloseTexts, theSubtitleAndTheBlindRule)
{
    // The hour is printed without a leading zero but the minutes keep theirs. Zero takes the
    // plural and only one takes the singular.
    const QDateTime nineOFive(QDate(2025, 3, 7), QTime(9, 5));
    EXPECT_EQ(shiftCloseSubtitle(nineOFive, 3), QStringLiteral("Desde 9:05 · 3 tickets"));
    EXPECT_EQ(shiftCloseSubtitle(nineOFive, 1), QStringLiteral("Desde 9:05 · 1 ticket"));
    EXPECT_EQ(shiftCloseSubtitle(QDateTime(QDate(2025, 3, 7), QTime(14, 30)), 0),
              QStringLiteral("Desde 14:30 · 0 tickets"));

    Cashier person;
    struct Row
    {
        bool rule;
        std::optional<CashierRole> role;
        bool blind;
    };
    // With the rule on, admins and owners see the expected cash, while a cashier, or nobody signed
    // in, does not. With the rule off the cut is not blind even for a cashier.
    const Row rows[] = {{true, CashierRole::cashier, true},
                        {true, CashierRole::admin, false},
                        {true, CashierRole::owner, false},
                        {true, std::nullopt, true},
                        {false, CashierRole::cashier, false}};
    for (const Row &row : rows) {
        std::optional<Cashier> signedIn;
        if (row.role) {
            person.role = *row.role;
            signedIn = person;
        }
        EXPECT_EQ(isBlindCut(CashRules{row.rule, {}}, signedIn), row.blind);
    }
}

TEST_F(ShiftFlowsTest, aFullDayAddsUpInTheJournalTheCloseAndTheDrawer)
{
    const Product rice =
        shop.addProduct(QStringLiteral("p-arroz"), QStringLiteral("Arroz 1 kg"), 3200, 2100, 50);
    const Shift shift = recordShiftOpening(*shop.reg, ana, 50000);
    SaleRecorder sales(saleRecorderStoresOf(*shop.reg), nullptr);
    Cart cart;
    cart.add(rice, 2);
    // The sale holds a pointer to the cart, so the cart is cleared only after recording. Two bags
    // cost 6400; 10000 is handed over and 3600 returned, so the drawer gains 6400.
    sales.record(SaleToRecord{&cart, {paid("cash", 10000)}, 3600, ana, shift.id, nullptr, {}});
    cart.clear();
    cart.add(rice, 1);
    // A card payment leaves the expected cash unchanged, which is why this 3200 is missing from
    // the sum further down.
    sales.record(SaleToRecord{&cart, {paid("card", 3200)}, 0, ana, shift.id, nullptr, {}});
    CashMovementBook(shop.reg->cashMovements(), shop.reg->recorder())
        .record(CashMovementRequest{CashMovementType::withdrawal, 3000, CashMovementReason::safeDrop,
                                    QStringLiteral("MXN"), std::nullopt},
                shift.id);
    // 500.00 + 64.00 in cash − 30.00 withdrawn = 534.00 expected; 520.00 found (one 500, one 20).
    ShiftCloseResult result;
    result.counts.push_back(counted(primary(), 53400, {50000, 2000}));
    result.floatLeft = 50000;
    result.note = QStringLiteral("  Faltó cambio  ");

    const ClosedShift close = recordShiftClose(*shop.reg, shift, result, ana);

    // 53400 expected less 52000 counted leaves a shortage of 1400. Taking it out of the journal
    // brings the balance down to the counted cash.
    ASSERT_TRUE(close.shortage.has_value());
    EXPECT_EQ(close.shortage->amount, 1400);
    EXPECT_EQ(cashMovementReasonKey(close.shortage->reason), QStringLiteral("shortage"));
    EXPECT_EQ(shop.reg->shifts().balance(shift.id), 52000)
        << "after the shortage the journal holds what was counted";
    EXPECT_EQ(close.closed.countedCash, 52000);
    EXPECT_EQ(close.closed.expectedCash, 53400);
    EXPECT_FALSE(close.closed.isOpen());

    const Json payload = close.event.payload();
    EXPECT_EQ(payload["shiftId"], shift.id.toStdString());
    EXPECT_EQ(payload["countedCash"], 52000);
    EXPECT_EQ(payload["expectedCash"], 53400);
    EXPECT_EQ(payload["floatLeft"], 50000);
    EXPECT_EQ(payload["cashierId"], "c-ana");
    EXPECT_EQ(payload["note"], "Faltó cambio");
    EXPECT_EQ(payload["counts"][0]["countedCash"], 52000);

    QStringList types;
    for (const Event &event : recorded()) {
        types << eventTypeKey(event.type());
    }
    // The first cash movement is the withdrawal and the second is the shortage, which has to be
    // recorded before the closing event. The settings event comes from the fixture's setup.
    EXPECT_EQ(types, (QStringList{"business.settings_saved", "product.saved", "shift.opened", "sale.recorded",
                                  "sale.recorded", "register.cash_movement", "register.cash_movement",
                                  "shift.closed"}));
    // The drawer remembers the float left behind, 50000, and not the 52000 counted; the next
    // opening reports this figure as its expected float.
    EXPECT_EQ(shop.reg->drawer().knownBalance(), (std::map<QString, qint64>{{QStringLiteral("MXN"), 50000}}));
    EXPECT_FALSE(shop.reg->shifts().currentOpen().has_value());
}

TEST_F(ShiftFlowsTest, theClosingEventAndTheNextShiftAgreeOnAFloatAboveWhatWasCounted)
{
    struct Row
    {
        const char *name;
        std::vector<std::pair<QString, qint64>> leftInDrawer;
    };
    const Row rows[] = {{"the drawer's balance handed over", {{QStringLiteral("MXN"), 8500}}},
                        {"no balance handed over", {}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Shift shift = recordShiftOpening(*shop.reg, ana, 50000);
        ShiftCloseResult result;
        // The pieces add up to 5000 + 2000 + 1000 + 500 = 8500, far below the float of 50000
        // requested next.
        result.counts.push_back(counted(primary(), 50000, {5000, 2000, 1000, 500}));
        result.floatLeft = 50000;
        result.leftInDrawer = row.leftInDrawer;

        const ClosedShift close = recordShiftClose(*shop.reg, shift, result, ana);

        // A drawer cannot keep more than was found in it, so the float is cut to 8500 in both the
        // event and the remembered balance, whether or not leftInDrawer was filled in.
        EXPECT_EQ(close.event.payload()["floatLeft"], 8500);
        EXPECT_EQ(shop.reg->drawer().knownBalance(),
                  (std::map<QString, qint64>{{QStringLiteral("MXN"), 8500}}));
    }
}

// The close's "3 tickets" and the shift page's "Tickets" count the same receipts: a voided sale
// and a refunded one were tickets of the shift all the same.
TEST_F(ShiftFlowsTest, theCloseCountsTheShiftsTicketsAsTheShiftPageDoes)
{
    const Product rice =
        shop.addProduct(QStringLiteral("p-arroz"), QStringLiteral("Arroz 1 kg"), 3200, 2100, 50);
    const Shift shift = recordShiftOpening(*shop.reg, ana, 50000);
    SaleRecorder sales(saleRecorderStoresOf(*shop.reg), nullptr);
    std::vector<QString> saleIds;
    for (int sale = 0; sale < 3; ++sale) {
        Cart cart;
        cart.add(rice, 1);
        // The id of the sale's event is what the history later uses to find the sale.
        saleIds.push_back(
            sales.record(SaleToRecord{&cart, {paid("cash", 3200)}, 0, ana, shift.id, nullptr, {}})
                .event.id());
    }
    ShellSaleHistory history = saleHistoryFor(*shop.reg, true);
    history.history->voidSale(*history.history->byId(saleIds[0]), ana.id, ana.name, QStringLiteral("Error"));
    history.history->refund(*history.history->byId(saleIds[1]), {RefundLine{QStringLiteral("p-arroz"), 1, 0}},
                            QStringLiteral("Dañado"));

    CashScreenLogic page(
        {},
        CashScreenData{cashLedgerOf(cashStoresOf(*shop.reg), shift.id), {QStringLiteral("MXN")}, {}, {}, 0});
    // Checking against the literal 3 first means the two counts cannot pass by agreeing on a wrong
    // number.
    EXPECT_EQ(page.ticketCount(), 3);
    EXPECT_EQ(shiftTicketCount(*shop.reg, shift.id), page.ticketCount());
}

TEST_F(ShiftFlowsTest, aCloseOfAShiftNoLongerOpenRecordsNothing)
{
    const Shift shift = recordShiftOpening(*shop.reg, ana, 50000);
    ShiftCloseResult result;
    // Only 20000 of the expected 50000 is counted, so a close that went ahead would have to record
    // a shortage. That makes the empty movements table below a meaningful check.
    result.counts.push_back(counted(primary(), 50000, {20000}));
    Shift missing = shift;
    missing.id = QStringLiteral("turno-que-no-existe");
    // The pause is a marker: it must still be there after each refused close, showing that the
    // drawer was left alone.
    shop.reg->drawer().pause(ana.id, ana.name, shift.id);

    struct Row
    {
        const char *name;
        std::function<Shift()> prepare;
    };
    // Preparation is deferred so that the real shift is still open during the first row and is
    // closed only when the second row begins.
    const Row rows[] = {{"a shift that does not exist", [&] { return missing; }},
                        {"a shift already closed", [&] {
                             shop.reg->shifts().close(shift.id, 50000);
                             // NOLINTNEXTLINE(performance-no-automatic-move): a copy of the captured shift
                             return shift;
                         }}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Shift target = row.prepare();
        // Taken after the preparation, so anything that closing the shift may record is not blamed
        // on the refused close.
        const size_t before = recorded().size();
        EXPECT_THROW(recordShiftClose(*shop.reg, target, result, ana), StateError);
        EXPECT_EQ(recorded().size(), before);
        EXPECT_EQ(shop.scalar("SELECT count(*) FROM cash_movements"), 0) << "no shortage was taken out";
        EXPECT_TRUE(shop.reg->drawer().readPause().has_value());
    }
    // The shift is already closed by now, so this also expects missing counts to be reported ahead
    // of the closed state.
    EXPECT_THROW(recordShiftClose(*shop.reg, shift, ShiftCloseResult{}, ana), ArgumentError);
}

TEST_F(ShiftFlowsTest, drawerChecksFollowTheCloseNote)
{
    // The check times in the note are local times, so the zone is fixed first; tzset makes the C
    // library pick up the new value.
    qputenv("TZ", "America/Mexico_City");
    tzset();
    struct Row
    {
        const char *note;
        const char *expectedStart;
    };
    // The cashier's text is trimmed and then joined to the checks by one space. A note of blanks
    // only adds neither text nor a separator, so the result starts directly with the first check.
    const Row rows[] = {{" Todo en orden ", "Todo en orden "}, {"   ", ""}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.note);
        const Shift shift = recordShiftOpening(*shop.reg, ana, 50000);
        shop.clock.set(Timestamp::fromMicros(1741370645120000)); // 12:04 in Mexico City
        // The first amount is what was counted and the second what should have been there, as the
        // expected sentence shows: 1,000.00 against 1,050.00.
        shop.reg->drawer().recordCheck(QStringLiteral("Ana"), 100000, 105000, shift.id);
        // Three hours and five minutes on from 12:04 gives the 15:09 of the second check.
        shop.clock.advanceSeconds(3600 * 3 + 60 * 5);
        shop.reg->drawer().recordCheck(QStringLiteral("Luz"), 50000, 50000, shift.id);
        ShiftCloseResult result;
        result.counts.push_back(counted(primary(), 50000, {50000}));
        result.note = QString::fromUtf8(row.note);

        const ClosedShift close = recordShiftClose(*shop.reg, shift, result, std::nullopt);

        // Checks are listed in the order they were made, including the one with no difference. The
        // second row expects just its own two, although the first row's shift had checks as well.
        EXPECT_EQ(
            QString::fromStdString(close.event.payload()["note"].get<std::string>()),
            QString::fromUtf8(row.expectedStart)
                + QStringLiteral("Arqueo de Ana (12:04): contó $1,000.00 MXN, debía haber $1,050.00 MXN. "
                                 "Arqueo de Luz (15:09): contó $500.00 MXN, debía haber $500.00 MXN."));
        // Closing with no cashier leaves the key out entirely instead of writing an empty value.
        EXPECT_FALSE(close.event.payload().contains("cashierId"));
    }
}
