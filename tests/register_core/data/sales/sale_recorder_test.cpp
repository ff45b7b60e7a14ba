/*
 * Checks the recording of a sale, from the cart to the stored event and on to what depends on it.
 * A refused sale leaves nothing behind. An accepted one stays stored whatever happens next, while
 * stock, shift cash, card charges and foreign cash are brought up to date after it. A step that
 * fails is reported in the result and, unless the answer was a final refusal, is owed until
 * retryPending() completes it, even across a restart. The fixture's cart totals 8200 and is handed
 * to the recorder by pointer, next to a fake card journal.
 */
#include "data/sales/sale_recorder.h"

#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/held_sales/price_change_marks.h"
#include "data/sales/card_charge_settler.h"
#include "data/sales/foreign_tenders.h"
#include "data/settings/business_settings_repository.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/errors.h"
#include "domain/sale/cart.h"
#include "session/register_groups.h"
#include "support/sale_test_register.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// The card journal's answers for each charge, as the terminal left them.
class FakeCardJournal final : public CardChargeSettler
{
public:
    // In settle(), approved is settled, unwritable throws and each of the others is refused. A
    // value added here would be refused too unless settle() is changed.
    enum class State { approved, declined, cancelled, expired, unknown, unresolved, unwritable };

    CardSettlement settle(const QString &chargeId, const QString &saleReference) override
    {
        // A charge that no test has set counts as unknown; the count() check is needed because
        // at() throws on a missing key.
        const State state = states.count(chargeId) ? states.at(chargeId) : State::unknown;
        if (state == State::unwritable) {
            throw StateError(QStringLiteral("No se pudo escribir el diario de la terminal."));
        }
        if (state != State::approved) {
            return CardSettlement::refused;
        }
        states[chargeId] = State::declined; // applied: never again
        settled.emplace_back(chargeId, saleReference);
        return CardSettlement::settled;
    }

    // The outcome for each charge id, set by a test before recording and changed by settle() once
    // the charge is used.
    std::map<QString, State> states;
    // Charge id and sale reference of each settlement in order, so a test can see which sale a
    // charge went to.
    std::vector<std::pair<QString, QString>> settled;
};

class OneChangedPrice final : public PriceChangeMarks
{
public:
    // Marks only the line at index 1, the soap in the fixture's cart, as changed by hand from
    // 2500. The other lines give nothing, so a test can also check that an unmarked line carries
    // no price fields.
    std::optional<HeldPriceChange> heldPriceChangeOf(const Cart &, int lineIndex) const override
    {
        return lineIndex == 1 ? std::optional(HeldPriceChange{2500, QStringLiteral("Ana Ruiz")})
                              : std::nullopt;
    }
    void restoreHeldPriceChange(Cart &, int, const HeldPriceChange &) override {}
};

// Turns a refusal into its message so that table rows can compare texts. With no exception it
// returns a text that matches none of the expected messages, so a sale accepted by mistake fails
// the check. Exceptions other than UserError pass through and fail the test.
QString refusalOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const UserError &error) {
        return error.userMessage();
    }
    return QStringLiteral("(sin error)");
}

Payment cash(qint64 amount)
{
    Payment payment;
    payment.method = QStringLiteral("cash");
    payment.amount = amount;
    return payment;
}

Payment card(qint64 amount)
{
    Payment payment = cash(amount);
    payment.method = QStringLiteral("card");
    return payment;
}

struct SaleRecorderTest : ::testing::Test
{
    SaleRecorderTest()
    {
        // Two of rice at 3200 and one soap at 1800 give the total of 8200 used in most figures
        // below. Stock starts at 50 and 40, and the drawer at 50000.
        rice = shop.addProduct(QStringLiteral("p-arroz"), QStringLiteral("Arroz 1 kg"), 3200, 2100, 50);
        soap = shop.addProduct(QStringLiteral("p-jabon"), QStringLiteral("Jabón de barra"), 1800, 1100, 40);
        shiftId = shop.reg->shifts().open(shop.owner.id, shop.owner.name, 50000).id;
        cart.add(rice, 2);
        cart.add(soap, 1);
    }

    // The result points at the fixture's cart, so changes made to the cart before record() are
    // part of the sale. Price marks and card charges are left out until a test sets them.
    SaleToRecord sale(std::vector<Payment> payments, qint64 change)
    {
        return SaleToRecord{&cart, std::move(payments), change, shop.owner, shiftId, nullptr, {}};
    }

    // Lets the sale itself be stored while inserts into stock_movements are aborted. A temporary
    // trigger lasts only as long as its connection, so it ends with allowStockWrites() or with a
    // reopen.
    void failStockWrites()
    {
        shop.reg->database().connection().exec(
            "CREATE TEMP TRIGGER no_stock BEFORE INSERT ON stock_movements "
            "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    }
    void allowStockWrites() { shop.reg->database().connection().exec("DROP TRIGGER no_stock"); }

    SaleTestRegister shop;
    Product rice;
    Product soap;
    QString shiftId;
    Cart cart;
    FakeCardJournal cards;
};

} // namespace

TEST_F(SaleRecorderTest, recordsTheSaleOnceWithItsNumberAndProjectsItIntoStockAndTheShift)
{
    SaleRecorder recorder(saleRecorderStoresOf(*shop.reg), &cards);
    // 10000 handed over for 8200 leaves 1800 in change. The payload keeps both figures, amount for
    // what pays the sale and tendered for what was handed over, and only the amount reaches the
    // shift's balance.
    const RecordedSale recorded = recorder.record(sale({cash(10000)}, 10000 - 8200));

    EXPECT_EQ(recorded.receiptNumber, QStringLiteral("A-000001"));
    EXPECT_TRUE(recorded.failures.empty());
    const std::vector<Event> sales = shop.sales();
    ASSERT_EQ(sales.size(), 1u);
    const Json &payload = sales.front().payload();
    EXPECT_EQ(payload["receiptNumber"], "A-000001");
    EXPECT_EQ(payload["cashierName"], "Lupita Núñez");
    EXPECT_EQ(payload["payments"][0]["amount"], 8200);
    EXPECT_EQ(payload["payments"][0]["tendered"], 10000);
    EXPECT_EQ(shop.reg->stock().quantity(rice.id), 48);
    EXPECT_EQ(shop.reg->stock().quantity(soap.id), 39);
    EXPECT_EQ(shop.reg->shifts().balance(shiftId), 50000 + 8200);
    EXPECT_EQ(recorder.pendingFollowUps(), 0);
    // The counter row holds the last number given, 1 for A-000001.
    EXPECT_EQ(shop.scalar("SELECT sequence FROM receipt_counter WHERE prefix = 'A'"), 1);
}

TEST_F(SaleRecorderTest, refusesBeforeRecordingAnything)
{
    struct Row
    {
        const char *name;
        bool emptyCart;
        std::vector<Payment> payments;
        qint64 change;
        const char *message;
    };
    // The card row pays 10200 less 2000 change, exactly 8200, so the total is covered and only the
    // rule that change comes out of cash can refuse it.
    const std::vector<Row> rows{
        {"empty cart", true, {cash(1000)}, 0, "No se puede cobrar un ticket vacío"},
        {"change above the cash", false, {card(10200)}, 2000, "El cambio (2000) excede el efectivo recibido"},
        {"payments short", false, {cash(5000)}, 0, "Los pagos (5000) no cubren el total (8200)"},
    };
    SaleRecorder recorder(saleRecorderStoresOf(*shop.reg), &cards);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the attempt that points at it, so that it outlives the record() call.
        Cart empty;
        SaleToRecord attempt = sale(row.payments, row.change);
        if (row.emptyCart) {
            attempt.cart = &empty;
        }
        EXPECT_EQ(refusalOf([&] { recorder.record(attempt); }), QString::fromUtf8(row.message));
        // Each refusal must leave no event, no owed follow-up and no stock change, which is also
        // what lets the rows share one recorder and one database.
        EXPECT_TRUE(shop.sales().empty());
        EXPECT_EQ(recorder.pendingFollowUps(), 0);
        EXPECT_EQ(shop.reg->stock().quantity(rice.id), 50);
    }
}

TEST_F(SaleRecorderTest, writesStockCostsAndHandPriceMarksIntoTheLines)
{
    // Ten more at 2400 on top of 50 at 2100 bring the average to (105000 + 24000) / 60 = 2150,
    // which can be told from the catalogue's 2100.
    shop.reg->stock().record(rice.id, InventoryMovementType::inbound, 10, MovementDetails{.unitCost = 2400});
    // This product is never added to the register. Its line therefore takes the cart's cost of 0,
    // and the sale writes no stock movement for it.
    const Product common = [] {
        Product product;
        product.id = QStringLiteral("common-1");
        product.description = QStringLiteral("Varios");
        product.price = 500;
        product.cost = 0;
        return product;
    }();
    // The total becomes 6400 + 2000 + 500 = 8900, the figure the change below is worked from.
    cart.lineAt(1).unitPrice = 2000;
    cart.appendLine(SaleLine(common, 1, 500));
    OneChangedPrice marks;
    SaleToRecord paid = sale({cash(20000)}, 20000 - 8900);
    paid.priceMarks = &marks;

    SaleRecorder(saleRecorderStoresOf(*shop.reg), &cards).record(paid);

    const Json lines = shop.sales().front().payload()["lines"];
    EXPECT_GT(lines[0]["unitCost"].get<qint64>(), 2100) << "the stock's average cost, not the catalogue's";
    EXPECT_EQ(lines[0]["unitCost"], shop.reg->stock().costFor(rice.id));
    // The unmarked rice line must lack the field altogether. The soap line takes 2500 from the
    // mark, not the catalogue's 1800.
    EXPECT_FALSE(lines[0].contains("originalUnitPrice"));
    EXPECT_EQ(lines[1]["originalUnitPrice"], 2500);
    EXPECT_EQ(lines[1]["priceChangedBy"], "Ana Ruiz");
    EXPECT_EQ(lines[2]["unitCost"], 0);
    EXPECT_EQ(shop.scalar("SELECT count(*) FROM stock_movements WHERE product_id = 'common-1'"), 0);
}

// A product taken off the catalogue while it sat in the cart keeps the cost the cart knew, not the
// stock's, and its stock is left as it is.
TEST_F(SaleRecorderTest, aLineOfAProductNoLongerSoldKeepsTheCostTheCartKnew)
{
    // Moves both stock costs away from the catalogue so that the source of each can be told. Rice
    // takes the stock's 2150; for soap the stock would give (44000 + 24000) / 50 = 1360, so 1100
    // can only be the cart's cost.
    for (const Product &product : {rice, soap}) {
        shop.reg->stock().record(product.id, InventoryMovementType::inbound, 10,
                                 MovementDetails{.unitCost = 2400});
    }
    // The soap must already be in the cart when it is deactivated, and the fixture has seen to
    // that. Its stock of 40 + 10 must then stay at 50.
    shop.reg->database().connection().exec("UPDATE products SET active = 0 WHERE id = 'p-jabon'");

    SaleRecorder(saleRecorderStoresOf(*shop.reg), &cards).record(sale({cash(10000)}, 10000 - 8200));

    const Json lines = shop.sales().front().payload()["lines"];
    EXPECT_EQ(lines[0]["unitCost"], 2150);
    EXPECT_EQ(lines[1]["unitCost"], 1100);
    EXPECT_EQ(shop.reg->stock().quantity(soap.id), 50);
}

TEST_F(SaleRecorderTest, aFailingProjectionKeepsTheSaleAndHoldsOnceOnRetry)
{
    SaleRecorder recorder(saleRecorderStoresOf(*shop.reg), &cards);
    failStockWrites();
    const RecordedSale recorded = recorder.record(sale({cash(8200)}, 0));

    // Two lines need stock, yet the step fails as a whole, so there is one failure and one
    // follow-up owed.
    ASSERT_EQ(recorded.failures.size(), 1u);
    EXPECT_EQ(recorded.failures.front().step, SaleFollowUpStep::stock);
    EXPECT_EQ(shop.sales().size(), 1u);
    EXPECT_EQ(shop.reg->stock().quantity(rice.id), 50);
    EXPECT_EQ(shop.reg->shifts().balance(shiftId), 58200) << "the steps after the failing one still ran";
    EXPECT_EQ(recorder.pendingFollowUps(), 1);

    EXPECT_EQ(recorder.retryPending().size(), 1u) << "still failing: still owed";
    allowStockWrites();
    // The first call writes what was owed and the second must change nothing: 50 - 2 = 48 of rice,
    // two movements for two lines, and a balance still at 58200 because the cash was counted the
    // first time.
    EXPECT_TRUE(recorder.retryPending().empty());
    EXPECT_TRUE(recorder.retryPending().empty());
    EXPECT_EQ(shop.reg->stock().quantity(rice.id), 48);
    EXPECT_EQ(shop.scalar("SELECT count(*) FROM stock_movements WHERE type = 'sale'"), 2);
    EXPECT_EQ(shop.reg->shifts().balance(shiftId), 58200);
    EXPECT_EQ(shop.sales().size(), 1u);
}

TEST_F(SaleRecorderTest, aProjectionOwedAtCloseHoldsAtTheNextStart)
{
    failStockWrites();
    // This recorder lives only for the statement, so what it owes can reach the next one only
    // through the database.
    SaleRecorder(saleRecorderStoresOf(*shop.reg), &cards).record(sale({cash(8200)}, 0));
    shop.reopen(); // the temporary trigger goes with the old connection

    SaleRecorder recorder(saleRecorderStoresOf(*shop.reg), &cards);
    EXPECT_EQ(recorder.pendingFollowUps(), 1);
    EXPECT_TRUE(recorder.retryPending().empty());
    EXPECT_EQ(shop.reg->stock().quantity(rice.id), 48);
    EXPECT_EQ(shop.sales().size(), 1u);
}

TEST_F(SaleRecorderTest, settlesEachCardChargeOnceAndOnlyWithItsOwnSale)
{
    using State = FakeCardJournal::State;
    struct Row
    {
        const char *name;
        State state;
        bool fails;
        bool owed;
    };
    // A refusal is reported but not owed, since the journal has given its answer. An unwritable
    // journal has given none, so that charge alone is both reported and kept for a retry.
    const Row rows[] = {
        {"approved", State::approved, false, false},
        {"declined", State::declined, true, false},
        {"cancelled", State::cancelled, true, false},
        {"expired", State::expired, true, false},
        {"unknown", State::unknown, true, false},
        {"unresolved", State::unresolved, true, false},
        {"journal unwritable", State::unwritable, true, true},
    };
    SaleRecorder recorder(saleRecorderStoresOf(*shop.reg), &cards);
    int number = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new id in each row keeps the states left by earlier rows from mattering; the settled
        // list is cleared for the same reason.
        const QString chargeId = QStringLiteral("cobro-%1").arg(++number);
        cards.states[chargeId] = row.state;
        cards.settled.clear();
        SaleToRecord paid = sale({card(8200)}, 0);
        paid.cardChargeIds = {chargeId};
        const RecordedSale recorded = recorder.record(paid);

        EXPECT_EQ(!recorded.failures.empty(), row.fails);
        EXPECT_EQ(recorder.pendingFollowUps(), row.owed ? 1 : 0);
        if (!row.fails) {
            ASSERT_EQ(cards.settled.size(), 1u);
            EXPECT_EQ(cards.settled.front(), std::make_pair(chargeId, recorded.receiptNumber));
        }
        if (row.owed) {
            // The next sale carries no charge of its own: the owed one is settled with its own sale.
            cards.states[chargeId] = State::approved;
            // The journal would accept the charge by now, so the empty list shows that record()
            // leaves older debts to retryPending().
            const RecordedSale next = recorder.record(sale({cash(8200)}, 0));
            EXPECT_TRUE(cards.settled.empty());
            EXPECT_TRUE(recorder.retryPending().empty());
            ASSERT_EQ(cards.settled.size(), 1u);
            EXPECT_EQ(cards.settled.front(), std::make_pair(chargeId, recorded.receiptNumber));
            EXPECT_NE(next.receiptNumber, recorded.receiptNumber);
        }
    }
}

TEST_F(SaleRecorderTest, putsForeignCashInItsOwnDrawerNamedAfterTheSale)
{
    // 500 in dollars at a rate of 1800 is worth 500 × 1800 / 100 = 9000 in pesos, so 800 is due
    // back on a total of 8200.
    Payment dollars = cash(9000);
    dollars.currency = QStringLiteral("USD");
    dollars.amountInCurrency = 500;
    dollars.exchangeRate = 1800;
    SaleRecorder(saleRecorderStoresOf(*shop.reg), &cards).record(sale({dollars}, 800));

    const std::vector<CashMovement> movements = shop.reg->cashMovements().ofShift(shiftId);
    ASSERT_EQ(movements.size(), 1u);
    // The movement holds the foreign amount, not its 9000 in pesos. The peso balance gains nothing
    // from the dollars and loses the change, ending at 49200.
    EXPECT_EQ(movements.front().amount, 500);
    EXPECT_EQ(movements.front().currency, QStringLiteral("USD"));
    EXPECT_EQ(movements.front().reference, std::optional(QStringLiteral("Venta A-000001")));
    EXPECT_EQ(shop.reg->shifts().balance(shiftId), 50000 - 800) << "the change left the peso drawer";
}

TEST_F(SaleRecorderTest, asksForAWithdrawalOnlyWhenTheSaleTakesTheDrawerOverItsLimit)
{
    // The drawer opens with 50000, so the first sale brings it to exactly 58200 and the second to
    // 66400, which is 8200 over.
    shop.reg->settings().saveCashRules(CashRules{false, {{QStringLiteral("MXN"), {58200, std::nullopt}}}});
    SaleRecorder recorder(saleRecorderStoresOf(*shop.reg), &cards);

    EXPECT_FALSE(recorder.record(sale({cash(8200)}, 0)).overLimit)
        << "reaching the limit exactly is within it";
    // Recording does not empty the cart, so the same 8200 can be sold again without filling it.
    const RecordedSale over = recorder.record(sale({cash(8200)}, 0));
    ASSERT_TRUE(over.overLimit);
    EXPECT_EQ(over.overLimit->excess(), 8200);
    SaleToRecord withoutShift = sale({cash(8200)}, 0);
    // The drawer is still over its limit here, so the missing shift is what keeps the result
    // empty.
    withoutShift.shiftId.reset();
    EXPECT_FALSE(recorder.record(withoutShift).overLimit) << "no shift, no drawer to watch";
}

TEST_F(SaleRecorderTest, offersForeignCashOnlyAtTheRateCapturedForTheShift)
{
    // Setting up the currency is not enough. A tender needs a rate captured for the shift and a
    // shift to look it up by, so lacking either gives an empty list.
    CurrencyRepository &currencies = shop.reg->currencies();
    currencies.saveCurrencies(CurrencySetup{CurrencyCatalog::mxn(), {CurrencyCatalog::usd()}});
    EXPECT_TRUE(foreignTenders(currencies, shiftId).empty()) << "no rate captured yet";
    currencies.captureRates(shiftId, {ExchangeRate{QStringLiteral("USD"), 1750}});

    EXPECT_EQ(foreignTenders(currencies, shiftId),
              (std::vector<CheckoutForeignTender>{{QStringLiteral("USD"), CurrencyCatalog::usd().symbol,
                                                   CurrencyCatalog::usd().plural, 1750}}));
    EXPECT_TRUE(foreignTenders(currencies, std::nullopt).empty());
}

// The written form other registers, the server, reports and refunds read, whole and in its order.
TEST_F(SaleRecorderTest, writesTheWholePayloadInItsOrder)
{
    // The steps from here to the voucher's reference each bring a field into the expected text:
    // the averaged cost, the hand price, the discount, the customer, the note and the card
    // reference.
    shop.reg->stock().record(rice.id, InventoryMovementType::inbound, 10, MovementDetails{.unitCost = 2400});
    cart.lineAt(1).unitPrice = 2000;
    // The percentage is in hundredths, so 1000 means 10% and takes 640 off the 6400 of rice.
    cart.setLineDiscount(0, Discount::percent(1000));
    cart.setCustomerId(QStringLiteral("cliente-1"));
    cart.setNote(QStringLiteral("Entregar el martes"));
    OneChangedPrice marks;
    Payment voucher = card(5000);
    voucher.reference = QStringLiteral("AUT-1234");
    // Rice at 5760 and soap at 2000 make 7760, so the change is 2240. The cash entry then shows
    // 5000 - 2240 = 2760 as its amount and 5000 as tendered, while the card entry has no tendered
    // field.
    SaleToRecord paid = sale({voucher, cash(5000)}, 5000 + 5000 - 7760);
    paid.priceMarks = &marks;

    SaleRecorder(saleRecorderStoresOf(*shop.reg), &cards).record(paid);

    // Prices include tax at 1600, that is 16%: 5760 - 5760 / 1.16 rounds to 794 and 2000 - 2000 /
    // 1.16 to 276, together 1070 on a base of 6690. Fields that do not apply are left out, such as
    // manualDiscount on the soap and the price mark on the rice.
    const QString written = QString::fromUtf8(
        R"({"receiptNumber":"A-000001","shiftId":"%1","customerId":"cliente-1","lines":[)"
        R"({"productId":"p-arroz","description":"Arroz 1 kg","quantity":2.0,"unitPrice":3200,"unitCost":2150,)"
        R"("discount":640,"tax":794,"manualDiscount":640,"discountLabel":"10%","taxRate":1600},)"
        R"({"productId":"p-jabon","description":"Jabón de barra","quantity":1.0,"unitPrice":2000,)"
        R"("unitCost":1100,"discount":0,"tax":276,"taxRate":1600,"originalUnitPrice":2500,)"
        R"("priceChangedBy":"Ana Ruiz"}],)"
        R"("payments":[{"method":"card","amount":5000,"fee":0,"reference":"AUT-1234"},)"
        R"({"method":"cash","amount":2760,"fee":0,"tendered":5000}],)"
        R"("total":7760,"taxTotal":1070,"change":2240,"note":"Entregar el martes","cashierId":"cajero-1",)"
        R"("cashierName":"Lupita Núñez","taxBreakdown":[{"rate":1600,"base":6690,"tax":1070}]})");
    // Comparing the dumped text pins down the order of the fields and the form of the numbers,
    // such as 2.0 for a quantity. The shift id is known only once the shift is open, so it is
    // filled in here.
    EXPECT_EQ(QString::fromStdString(shop.sales().front().payload().dump()), written.arg(shiftId));
}
