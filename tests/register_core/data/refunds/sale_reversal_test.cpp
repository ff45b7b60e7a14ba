/*
 * Refunds and voids recorded sales against a test register database and checks what each reversal
 * leaves in the event log, the open shift's drawer, the foreign-cash movements, the customer's
 * credit and the stock. Sales enter as events through the fixture, which then reads them back as
 * the records a reversal takes. Each reversal runs through a freshly built history repository
 * wired to hooks for customers and the shift and to a recording stock double. Several tests make
 * one of those steps throw and expect the event, the drawer and the sale's status to stay as they
 * were. Money is in integer hundredths, quantities in doubles.
 */
#include "data/cash/cash_movement_repository.h"
#include "data/customers/customer_repository.h"
#include "data/history/sale_history_repository.h"
#include "data/refunds/sale_stock_returns.h"
#include "data/refunds/shift_cash_hooks.h"
#include "data/shifts/shift_repository.h"
#include "domain/base/errors.h"
#include "domain/cash/cash_movement.h"
#include "support/sale_payloads.h"
#include "support/test_business_settings.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Remembers what went back to stock; a product named "gone" is no longer in the catalogue and is
// skipped, one named "full" meets a full disk.
class RecordingStock final : public SaleStockReturns
{
public:
    // An absent returned list means the whole sale goes back, so the sold quantities are used; a
    // list that is present wins, even an empty one.
    std::vector<ProductQuantity>
    returnsForOwnSale(const QString &receiptNumber,
                      const std::optional<std::vector<ProductQuantity>> &returned,
                      const std::vector<ProductQuantity> &sold) override
    {
        receipts.append(receiptNumber);
        return returned.value_or(sold);
    }

    void putBack(const QString &productId, double quantity, const StockReturnNote &) override
    {
        if (productId == QStringLiteral("gone")) {
            return;
        }
        if (productId == QStringLiteral("full")) {
            // The second argument is what getErrorCode() reports later, and the full-disk test
            // compares it with SQLITE_FULL, so the message alone would not do.
            throw SQLite::Exception("database or disk is full", SQLITE_FULL);
        }
        // Calls are kept in order and not merged, so two refunds of one product leave two items.
        // The list lives outside the database: a rolled back reversal does not remove what was
        // added here.
        putBackItems.push_back({productId, quantity});
    }

    QStringList receipts;
    std::vector<ProductQuantity> putBackItems;
};

// Starts each test with an open shift holding 10000 in the drawer. Sales recorded through
// recordSale reach the customers but not the drawer, so expected balances count from 10000 and
// ignore the cash the sale itself took.
class SaleReversals : public ::testing::Test
{
protected:
    SaleReversals()
    {
        customers.migrate();
        shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 10000);
        hooks.customerEvents = [this](const Event &event) { customers.applyEvent(event); };
        // Binding happens once, while the shift is open, yet the shift is looked up when a
        // reversal runs: the test that closes the shift first expects the same hooks to move
        // nothing.
        bindShiftOpenAtEachReversal(hooks, shifts, movements, registerDb.recorder());
    }

    SaleRecord recordSale(const Json &payload)
    {
        // Moves the clock on so that sales recorded in a row do not share a time. The record
        // returned is read back from the log, and it stays as it was then: later refunds or voids
        // do not show in it.
        registerDb.clock.advanceSeconds(60);
        const Event event =
            registerDb.record(EventType::saleRecorded, payload,
                              [this](const Event &recorded) { customers.applyEvent(recorded); });
        return *history().byId(event.id());
    }

    SaleHistoryRepository history()
    {
        // Each call builds a new repository from the current hooks, so a test can replace a hook
        // between calls. The stock double is passed by address and therefore collects items across
        // all these repositories.
        registerDb.clock.advanceSeconds(1);
        return {registerDb.database, registerDb.recorder(), &stock, QStringLiteral("MXN"), hooks};
    }

    Json lastPayload()
    {
        // Takes the newest event whatever its type, so it suits a reversal whose own event is the
        // last one written. At least one event must exist, as the result of executeStep is not
        // checked.
        SQLite::Statement query(registerDb.db(), "SELECT payload FROM events ORDER BY sequence DESC LIMIT 1");
        query.executeStep();
        return Json::parse(query.getColumn(0).getString());
    }

    qint64 eventCount() { return registerDb.scalar("SELECT count(*) FROM events"); }

    // Dereferences the open shift without a check, so a test that closes the shift must take the
    // id beforehand.
    QString shiftId() { return shifts.currentOpen()->id; }

    // Members are built in declaration order and the repositories below take the database, clock
    // and ids from this one, so it has to come first; likewise shifts and business must precede
    // movements.
    TestRegisterDatabase registerDb;
    CustomerRepository customers{registerDb.database};
    ShiftRepository shifts{registerDb.database, registerDb.clock, registerDb.ids};
    TestBusinessSettings business{registerDb};
    CashMovementRepository movements{registerDb.database, shifts, business.settings, registerDb.clock,
                                     registerDb.ids};
    RecordingStock stock;
    SaleHistoryHooks hooks;
};

// Fifteen pieces at 100 make 1500, paid with 1000 on credit and 500 in cash. The customer id is
// what ties the credit part to k1's balance.
Json creditAndCashSale()
{
    Json payload = salePayload("A-1", Json::array({saleLine("p1", "Arroz", 15.0, 100)}),
                               Json::array({salePayment("credit", 1000), salePayment("cash", 500)}), 1500);
    payload["customerId"] = "k1";
    return payload;
}

} // namespace

// Two refunds that together return the whole sale show the split: credit is given back until the
// 1000 owed is used up, and the remainder leaves the drawer as cash.
TEST_F(SaleReversals, aRefundGivesCreditBackFirstThenCash)
{
    registerDb.record(EventType::customerSaved, Json{{"customerId", "k1"}, {"name", "Rosa"}},
                      [this](const Event &event) { customers.applyEvent(event); });
    const SaleRecord sale = recordSale(creditAndCashSale());
    EXPECT_EQ(customers.findById(QStringLiteral("k1"))->balance, 1000);

    // Twelve pieces at 100 are 1200: 1000 clears the credit and 200 is cash. The request carries 0
    // as its last field, yet the payload says 1200, so the amount is worked out from the sale. The
    // reason is stored without its surrounding spaces.
    const Event first =
        history().refund(sale, {{QStringLiteral("p1"), 12, 0}}, QStringLiteral("  caducado "));
    const Json expected{
        {"saleEventId", sale.id.toStdString()},
        {"lines", Json::array({Json{{"productId", "p1"}, {"quantity", 12.0}, {"amount", 1200}}})},
        {"reason", "caducado"},
        {"creditAmount", 1000},
        {"cashAmount", 200}};
    EXPECT_EQ(lastPayload(), expected);
    EXPECT_EQ(customers.findById(QStringLiteral("k1"))->balance, 0);
    EXPECT_TRUE(shifts.hasEntry(QStringLiteral("refund"), first.id()));

    // The same record is passed again although it was read before the first refund. Three pieces
    // are 300, all in cash, which holds only if the credit already returned is looked up in the
    // log.
    history().refund(sale, {{QStringLiteral("p1"), 3, 0}}, QStringLiteral("caducado"));
    EXPECT_EQ(lastPayload()["creditAmount"], 0);
    EXPECT_EQ(lastPayload()["cashAmount"], 300);
    EXPECT_EQ(shifts.balance(shiftId()), 10000 - 200 - 300);
    EXPECT_EQ(history().byId(sale.id)->status(), SaleStatus::refunded);
    EXPECT_EQ(stock.putBackItems, (std::vector<ProductQuantity>{{"p1", 12}, {"p1", 3}}));
}

// Each row must fail with its own message and add no event. The rows share one sale, so an event
// slipping through would also change what is left for the rows after it.
TEST_F(SaleReversals, aRefundThatCannotBeMadeRecordsNothing)
{
    const SaleRecord sale = recordSale(
        salePayload("A-2", Json::array({saleLine("p1", "Queso", 1.5, 8000), saleLine("p2", "Sal", 1.0, 500)}),
                    Json::array({salePayment("cash", 12500)}), 12500));
    // Keeps the receipt number and lines of the real sale but carries an id the log does not hold,
    // so the refusal can still name A-2.
    const SaleRecord unknown = [&] {
        SaleRecord copy = sale;
        copy.id = QStringLiteral("missing");
        return copy;
    }();
    struct Row
    {
        const char *name;
        SaleRecord sale;
        std::vector<RefundLine> lines;
        const char *reason;
        const char *message;
    };
    // Blank text counts as no reason, and a quantity of 0 counts as nothing asked. The last row
    // asks for 2 where 1.5 was sold, and the message writes that fraction with three decimals.
    const Row rows[] = {
        {"no reason",
         sale,
         {{"p1", 1, 0}},
         "  ",
         "Una devolución sin motivo no se puede explicar en el corte"},
        {"not in the log", unknown, {{"p1", 1, 0}}, "x", "La venta A-2 ya no está en el log local"},
        {"nothing asked", sale, {{"p1", 0, 0}}, "x", "Elige al menos una pieza para devolver"},
        {"not sold", sale, {{"p9", 1, 0}}, "x", "Ese producto no venía en la venta A-2"},
        {"more than left", sale, {{"p1", 2, 0}}, "x", "De Queso sólo quedan 1.500 por devolver"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const qint64 before = eventCount();
        try {
            history().refund(row.sale, row.lines, QString::fromUtf8(row.reason));
            ADD_FAILURE() << "refunded";
        } catch (const StateError &error) {
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(row.message));
        }
        EXPECT_EQ(eventCount(), before);
    }

    // After 0.5 of the 1.5 is returned, 1 is left, so asking for 2 is refused with the reduced
    // figure. A whole remainder is written as 1, without decimals.
    history().refund(sale, {{QStringLiteral("p1"), 0.5, 0}}, QStringLiteral("x"));
    try {
        history().refund(sale, {{QStringLiteral("p1"), 2, 0}}, QStringLiteral("x"));
        ADD_FAILURE() << "refunded";
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("De Queso sólo quedan 1 por devolver"));
    }
}

// The drawer is undone per currency: the void returns the notes the customer handed over, not
// their value in pesos, and takes back the pesos given as change.
TEST_F(SaleReversals, aVoidOfForeignCashTakesTheDollarsOutAndPutsTheChangeBack)
{
    // 20.00 dollars at 17.50 pesos are 350.00 pesos for a sale of 335.00: 15.00 pesos of change.
    const Json dollars{{"method", "cash"},         {"amount", 33500},      {"currency", "USD"},
                       {"amountInCurrency", 2000}, {"exchangeRate", 1750}, {"fee", 0}};
    Json payload = salePayload("A-3", Json::array({saleLine("p1", "Aceite", 1.0, 33500)}),
                               Json::array({dollars}), 33500);
    payload["change"] = 1500;
    const SaleRecord sale = recordSale(payload);
    const qint64 before = shifts.balance(shiftId());

    const Event voided =
        history().voidSale(sale, QStringLiteral("c2"), QStringLiteral("Luis"), QStringLiteral("error"));

    EXPECT_EQ(voided.payload(), (Json{{"saleEventId", sale.id.toStdString()},
                                      {"cashierId", "c2"},
                                      {"cashierName", "Luis"},
                                      {"reason", "error"}}));
    // The peso drawer goes up, not down: no pesos were paid in, but 1500 went out as change and
    // now returns.
    EXPECT_EQ(shifts.balance(shiftId()) - before, 1500);
    const std::vector<JournalEntry> journal = shifts.journal(shiftId());
    EXPECT_EQ(journal.back().kind, QStringLiteral("void"));
    EXPECT_EQ(journal.back().ref, voided.id());
    // recordSale posts no dollars to the movements, so this balance starts at 0 and the withdrawal
    // of 2000 alone makes it negative.
    EXPECT_EQ(movements.balance(shiftId(), QStringLiteral("USD")), -2000);
    EXPECT_EQ(shifts.reconcile(shiftId(), QStringLiteral("MXN")), 0) << "a later reconcile adds nothing";
    EXPECT_EQ(stock.putBackItems, (std::vector<ProductQuantity>{{"p1", 1}}));
    EXPECT_EQ(history().byId(sale.id)->status(), SaleStatus::voided);
}

// The void's event, its journal entry and the dollar withdrawal must stand or fall together.
// Otherwise a sale could count as voided while its dollars were still in the drawer, and a second
// attempt would be refused as already voided.
TEST_F(SaleReversals, aVoidWhoseForeignWithdrawalFailsLeavesNeitherTheVoidNorTheDrawer)
{
    const Json dollars{{"method", "cash"},         {"amount", 33500},      {"currency", "USD"},
                       {"amountInCurrency", 2000}, {"exchangeRate", 1750}, {"fee", 0}};
    const SaleRecord sale = recordSale(salePayload("A-6", Json::array({saleLine("p1", "Aceite", 1.0, 33500)}),
                                                   Json::array({dollars}), 33500));
    const qint64 before = eventCount();
    const qint64 balance = shifts.balance(shiftId());
    // Makes any insert into cash_movements abort, so the failure comes from the withdrawal while
    // the rest of the database still accepts writes.
    registerDb.db().exec("CREATE TRIGGER full_drawer BEFORE INSERT ON cash_movements "
                         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");

    EXPECT_THROW(
        history().voidSale(sale, QStringLiteral("c2"), QStringLiteral("Luis"), QStringLiteral("error")),
        SQLite::Exception);
    EXPECT_EQ(eventCount(), before);
    EXPECT_EQ(shifts.balance(shiftId()), balance);
    EXPECT_EQ(history().byId(sale.id)->status(), SaleStatus::completed);
    EXPECT_EQ(movements.balance(shiftId(), QStringLiteral("USD")), 0);

    registerDb.db().exec("DROP TRIGGER full_drawer");
    // The sale can be voided again because the failed attempt left it completed. A balance of
    // -4000 here would mean that the first withdrawal had survived.
    history().voidSale(sale, QStringLiteral("c2"), QStringLiteral("Luis"), QStringLiteral("error"));
    EXPECT_EQ(movements.balance(shiftId(), QStringLiteral("USD")), -2000) << "the retry withdraws once";
    EXPECT_EQ(history().byId(sale.id)->status(), SaleStatus::voided);
}

// The product missing from the catalogue is the first line on purpose: p2 is reached only if the
// loop goes on after the skip.
TEST_F(SaleReversals, aVoidOfACardSaleMovesNoCashAndAnUnknownProductDoesNotStopTheStock)
{
    const SaleRecord sale = recordSale(salePayload(
        "A-4", Json::array({saleLine("gone", "Viejo", 1.0, 300), saleLine("p2", "Sal", 2.0, 100)}),
        Json::array({salePayment("card", 500)}), 500));
    // Counting entries is stricter than comparing balances, since an entry of zero would leave the
    // balance the same but still show in the journal.
    const std::size_t entries = shifts.journal(shiftId()).size();
    history().voidSale(sale, QStringLiteral("c1"), QStringLiteral("Ana"), QStringLiteral("error"));
    EXPECT_EQ(shifts.journal(shiftId()).size(), entries);
    EXPECT_EQ(stock.putBackItems, (std::vector<ProductQuantity>{{"p2", 2}}));
}

// Unlike a product gone from the catalogue, a storage error must not be skipped. It has to reach
// the caller as the same SQLite exception and undo the event and the drawer posting.
TEST_F(SaleReversals, aFullDiskWhilePuttingStockBackFailsTheWholeReversal)
{
    const SaleRecord sale = recordSale(salePayload(
        "A-5", Json::array({saleLine("p2", "Sal", 2.0, 100), saleLine("full", "Harina", 1.0, 300)}),
        Json::array({salePayment("cash", 500)}), 500));
    const qint64 before = eventCount();
    const qint64 balance = shifts.balance(shiftId());
    // The void puts p2 back before it meets the full disk on the second line, while the refund
    // meets it at once. Both use the same sale, so the refund is possible only if the failed void
    // left no trace.
    const auto attempts = {std::function<void()>([&] {
                               history().voidSale(sale, QStringLiteral("c1"), QStringLiteral("Ana"),
                                                  QStringLiteral("error"));
                           }),
                           std::function<void()>([&] {
                               history().refund(sale, {{QStringLiteral("full"), 1, 0}}, QStringLiteral("x"));
                           })};
    for (const std::function<void()> &attempt : attempts) {
        try {
            attempt();
            ADD_FAILURE() << "the reversal went on past a full disk";
        } catch (const SQLite::Exception &error) {
            EXPECT_EQ(error.getErrorCode(), SQLITE_FULL);
        }
        EXPECT_EQ(eventCount(), before);
        EXPECT_EQ(shifts.balance(shiftId()), balance);
        EXPECT_EQ(history().byId(sale.id)->status(), SaleStatus::completed);
    }
}

// Both sales carry receipt A-1 and are told apart by event id. One has a refund of 1 piece out of
// 15, the other is voided; either state rules out a void.
TEST_F(SaleReversals, aVoidRefusesWhatCannotBeUndone)
{
    const SaleRecord refunded = recordSale(creditAndCashSale());
    history().refund(refunded, {{QStringLiteral("p1"), 1, 0}}, QStringLiteral("x"));
    const SaleRecord voided = recordSale(creditAndCashSale());
    history().voidSale(voided, QStringLiteral("c1"), QStringLiteral("Ana"), QStringLiteral("x"));

    struct Row
    {
        const char *name;
        SaleRecord sale;
        const char *reason;
        const char *message;
    };
    // The first row uses the sale that is already voided and still expects the message about the
    // reason, so the reason is checked before the state. The records were read before their
    // reversals, so the state has to come from the log.
    const Row rows[] = {
        {"no reason", voided, "", "Una cancelación sin motivo no se puede explicar en el corte"},
        {"already voided", voided, "x", "La venta A-1 ya está cancelada"},
        {"refunded", refunded, "x",
         "La venta A-1 ya tiene una devolución: devuelve lo que falte en vez de cancelarla"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const qint64 before = eventCount();
        try {
            history().voidSale(row.sale, QStringLiteral("c1"), QStringLiteral("Ana"),
                               QString::fromUtf8(row.reason));
            ADD_FAILURE() << "voided";
        } catch (const StateError &error) {
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(row.message));
        }
        EXPECT_EQ(eventCount(), before);
    }
    // The void already returned the full 1500, so a refund on top of it would pay for the same
    // pieces twice.
    try {
        history().refund(voided, {{QStringLiteral("p1"), 1, 0}}, QStringLiteral("x"));
        ADD_FAILURE() << "refunded";
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(),
                  QStringLiteral("La venta A-1 está cancelada: ya se devolvió completa"));
    }
}

TEST_F(SaleReversals, aFailingProjectionLeavesNoEventBehind)
{
    const SaleRecord sale = recordSale(creditAndCashSale());
    // recordSale applies customer events by itself, so this replacement affects only the reversals
    // that follow. It throws while the refund's event is being applied, and the event must go with
    // it.
    hooks.customerEvents = [](const Event &) { throw StateError(QStringLiteral("sin crédito")); };
    const qint64 before = eventCount();
    const qint64 balance = shifts.balance(shiftId());
    EXPECT_THROW(history().refund(sale, {{QStringLiteral("p1"), 1, 0}}, QStringLiteral("x")), StateError);
    EXPECT_EQ(eventCount(), before);
    EXPECT_EQ(shifts.balance(shiftId()), balance);
    EXPECT_TRUE(history().byId(sale.id)->refunds.empty());
}

// At 17.50, 2000 cents of dollars are exactly the 35000 of the sale, so no change is involved and
// the withdrawal is the only movement of the shift.
TEST_F(SaleReversals, theDollarsAVoidGivesBackLeaveTheDrawerWithTheirEventInTheOutbox)
{
    const Json dollars{{"method", "cash"},         {"amount", 35000},      {"currency", "USD"},
                       {"amountInCurrency", 2000}, {"exchangeRate", 1750}, {"fee", 0}};
    const SaleRecord sale = recordSale(salePayload("A-8", Json::array({saleLine("p1", "Aceite", 1.0, 35000)}),
                                                   Json::array({dollars}), 35000));

    history().voidSale(sale, QStringLiteral("c2"), QStringLiteral("Luis"), QStringLiteral("error"));

    const std::vector<CashMovement> drawer = movements.ofShift(shiftId());
    ASSERT_EQ(drawer.size(), 1U);
    EXPECT_EQ(drawer.front().currency, QStringLiteral("USD"));
    // The movement's amount is positive and its type gives the direction; the signed -2000 appears
    // only in the balance per currency.
    EXPECT_EQ(drawer.front().amount, 2000);
    EXPECT_EQ(drawer.front().type, CashMovementType::withdrawal);
    EXPECT_EQ(drawer.front().reference, QStringLiteral("Cancelación"));
    ASSERT_TRUE(drawer.front().eventId);
    SQLite::Statement outbox(registerDb.db(), "SELECT type, payload FROM events WHERE id = ? AND sent = 0");
    outbox.bind(1, drawer.front().eventId->toStdString());
    ASSERT_TRUE(outbox.executeStep()) << "the withdrawal's event waits in the outbox";
    EXPECT_EQ(outbox.getColumn(0).getString(), "register.cash_movement");
    EXPECT_EQ(Json::parse(outbox.getColumn(1).getString()).value("currency", ""), "USD");
}

// The sale mixes dollars worth 35000 with 1000 in pesos, so both kinds of cash would have moved.
// With no shift to charge, the void is still recorded but writes no movement, no movement event
// and no journal entry.
TEST_F(SaleReversals, withoutAnOpenShiftAVoidMovesNoDrawer)
{
    const Json dollars{{"method", "cash"},         {"amount", 35000},      {"currency", "USD"},
                       {"amountInCurrency", 2000}, {"exchangeRate", 1750}, {"fee", 0}};
    const SaleRecord sale = recordSale(salePayload(
        "A-9", Json::array({saleLine("p1", "Aceite", 1.0, 35000), saleLine("p2", "Sal", 1.0, 1000)}),
        Json::array({dollars, salePayment("cash", 1000)}), 36000));
    const QString closed = shiftId();
    const qint64 balance = shifts.balance(closed);
    shifts.close(closed, 0);
    // Counted after the close, so that anything closing the shift writes is already in the
    // baseline.
    const qint64 journalRows = registerDb.scalar("SELECT count(*) FROM cash_journal");

    history().voidSale(sale, QStringLiteral("c2"), QStringLiteral("Luis"), QStringLiteral("error"));

    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM cash_movements"), 0);
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM events WHERE type = 'register.cash_movement'"), 0);
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM cash_journal"), journalRows);
    EXPECT_EQ(shifts.balance(closed), balance);
    EXPECT_EQ(history().byId(sale.id)->status(), SaleStatus::voided);
}

// What earlier refunds returned is subtracted before a new one is accepted: 1.0 and 1.0 each fit
// in 1.5, but the second would make it 2.0. Each row records its own sale, so the shared receipt
// number does not mix them.
TEST_F(SaleReversals, twoPartialRefundsNeverGiveBackMoreThanWasSold)
{
    struct Row
    {
        const char *name;
        double first;
        double second;
        bool secondAccepted;
    };
    // A sale of 1.5 kg at 80.00 a kilo: 120.00.
    const Row rows[] = {
        {"second takes exactly the rest", 1.0, 0.5, true},
        {"second one gram too many", 1.0, 0.501, false},
        {"each alone fits, together they do not", 1.0, 1.0, false},
        {"thirds that round", 0.333, 1.167, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SaleRecord sale =
            recordSale(salePayload("B-1", Json::array({saleLine("p1", "Queso", 1.5, 8000)}),
                                   Json::array({salePayment("cash", 12000)}), 12000));
        history().refund(sale, {{QStringLiteral("p1"), row.first, 0}}, QStringLiteral("x"));
        const qint64 before = eventCount();
        if (row.secondAccepted) {
            history().refund(sale, {{QStringLiteral("p1"), row.second, 0}}, QStringLiteral("x"));
        } else {
            EXPECT_THROW(history().refund(sale, {{QStringLiteral("p1"), row.second, 0}}, QStringLiteral("x")),
                         StateError);
            EXPECT_EQ(eventCount(), before);
        }
        // Reads the sale again because the record from before the refunds does not list them.
        const SaleRecord after = *history().byId(sale.id);
        qint64 returned = 0;
        for (const RefundRecord &refund : after.refunds) {
            returned += refund.total();
        }
        // The tolerance covers binary rounding, since doubles such as 0.333 and 1.167 need not add
        // up to exactly 1.5.
        EXPECT_LE(after.refundedQuantityOf(QStringLiteral("p1")), 1.5 + quantityTolerance);
        EXPECT_LE(returned, 12000);
        if (row.secondAccepted) {
            // In the last row 0.333 kg gives 2664 and 1.167 kg gives 9336, together 12000, so no
            // cent is lost or gained by splitting the line.
            EXPECT_EQ(returned, 12000) << "the shares of a line add up to what it was sold for";
        }
    }
}

TEST_F(SaleReversals, aRefundKeepsWhoAllowedItBesideTheFieldsOtherRegistersRead)
{
    const SaleRecord sale = recordSale(creditAndCashSale());
    history().refund(sale, {{QStringLiteral("p1"), 1, 0}}, QStringLiteral("x"),
                     SaleAuthoriser{QStringLiteral("c7"), QStringLiteral("Marta")});
    const Json payload = lastPayload();
    std::vector<std::string> keys;
    for (const auto &item : payload.items()) {
        keys.push_back(item.key());
    }
    // The order is compared too. The two cashier fields are added after the five that a refund
    // without an authoriser has, which leaves those five in place for their readers.
    EXPECT_EQ(keys, (std::vector<std::string>{"saleEventId", "lines", "reason", "creditAmount", "cashAmount",
                                              "cashierId", "cashierName"}));
    // Copied by value, because the record it comes from is a temporary that ends with this
    // statement.
    const RefundRecord kept = history().byId(sale.id)->refunds.front();
    EXPECT_EQ(kept.cashierId, QStringLiteral("c7"));
    EXPECT_EQ(kept.cashierName, QStringLiteral("Marta"));

    history().refund(sale, {{QStringLiteral("p1"), 1, 0}}, QStringLiteral("x"));
    // Without an authoriser the keys are left out altogether rather than written empty, and
    // reading the refund back gives an absent name.
    EXPECT_FALSE(lastPayload().contains("cashierId"));
    EXPECT_FALSE(history().byId(sale.id)->refunds.back().cashierName.has_value());
}

// Two pieces at 1500 and 0.75 at 400 make 3300, which must leave the drawer in one void while both
// lines return to stock in full, the fraction included.
TEST_F(SaleReversals, aVoidOfACashSalePostsTheDrawerAndTheStockBack)
{
    const SaleRecord sale = recordSale(salePayload(
        "A-6", Json::array({saleLine("p1", "Arroz", 2.0, 1500), saleLine("p2", "Sal", 0.75, 400)}),
        Json::array({salePayment("cash", 3300)}), 3300));
    const qint64 before = shifts.balance(shiftId());
    const Event voided =
        history().voidSale(sale, QStringLiteral("c1"), QStringLiteral("Ana"), QStringLiteral("error"));
    EXPECT_EQ(before - shifts.balance(shiftId()), 3300);
    EXPECT_TRUE(shifts.hasEntry(QStringLiteral("void"), voided.id()));
    EXPECT_EQ(stock.putBackItems, (std::vector<ProductQuantity>{{"p1", 2}, {"p2", 0.75}}));
}
