/*
 * Checks how events recorded by other registers change this register's stock, and how refunds and
 * voids give back what a sale took. Events are built as JSON, passed through apply with the branch
 * and register that count as "here", and judged by the number of movements written, the quantities
 * on hand and the mark left in stock_applied_events. That mark makes a repeated event harmless,
 * and its moves column keeps what one unit of each sold product took, so later returns don't
 * depend on the current kit. The last tests ask the same of this register's own sales, looked up
 * by receipt number.
 */
#include "data/kits/kit_repository.h"
#include "data/kits/kit_units.h"
#include "domain/base/errors.h"
#include "domain/events/kit_events.h"
#include "domain/sale/cart.h"
#include "stock_fixture.h"

namespace {

const QString myBranch = QStringLiteral("branch-1");
const QString me = QStringLiteral("register-1");

// Kit K = 3 A + 1 B, a plain product P, and stock of 20 of each piece.
class ForeignStock : public StockTest
{
protected:
    ForeignStock()
        : _kits(db())
    {
        _kits.migrate();
        for (const char *id : {"K", "A", "B", "P"}) {
            // Cost 100 keeps the average cost sums easy to follow; adjust sets up the 20 units
            // without writing a movement, so tests can count movements from zero.
            addProduct(QString::fromUtf8(id), 100);
            _stock.adjust(QString::fromUtf8(id), 20);
        }
        saveKit({{QStringLiteral("A"), 3}, {QStringLiteral("B"), 1}}, 0);
    }

    // The second argument dates the kit event after the clock's now, so a changed kit can fall
    // between a sale (at 0) and its return (at 60) without moving the clock.
    void saveKit(std::vector<KitComponent> components, qint64 second)
    {
        _kits.applyEvent(_events.make(EventType::kitSaved,
                                      kitSavedPayload(Kit{QStringLiteral("K"), std::move(components), true}),
                                      _clock.now().plusSeconds(second)));
    }

    static Json line(const char *productId, double quantity)
    {
        return Json{{"productId", productId}, {"quantity", quantity}};
    }

    Event sale(Json lines, const QString &branch = myBranch,
               const QString &registerId = QStringLiteral("register-2"))
    {
        return _events.makeAs(branch, registerId, EventType::saleRecorded,
                              Json{{"receiptNumber", "B2-000001"}, {"lines", std::move(lines)}},
                              _clock.now());
    }

    Event returnOf(EventType type, const Event &sold, Json lines = Json())
    {
        Json payload{{"saleEventId", sold.id().toStdString()}};
        // A void passes no lines and the key is then left out altogether; a refund lists the lines
        // being returned.
        if (!lines.is_null()) {
            payload["lines"] = std::move(lines);
        }
        return _events.make(type, std::move(payload), _clock.now().plusSeconds(60));
    }

    // Returns how many movements were written, not how many lines the event had: a kit line of two
    // components counts as 2. Passing effects as false stands for inventory being switched off.
    int apply(const Event &event, bool effects = true)
    {
        return _stock.applyEvent(event, effects, myBranch, me, unitsPerSold(_catalog, _kits));
    }

    std::vector<double> onHand()
    {
        return {_stock.quantity(QStringLiteral("K")), _stock.quantity(QStringLiteral("A")),
                _stock.quantity(QStringLiteral("B")), _stock.quantity(QStringLiteral("P"))};
    }

    // Gives nullopt both for an event with no mark and for one marked without moves, so a test
    // that must tell them apart needs a second check.
    std::optional<std::string> movesOf(const Event &event)
    {
        SQLite::Statement query(db(), "SELECT moves FROM stock_applied_events WHERE event_id = ?");
        query.bind(1, event.id().toStdString());
        if (!query.executeStep() || query.getColumn(0).isNull()) {
            return std::nullopt;
        }
        return query.getColumn(0).getString();
    }

    KitRepository _kits;
};

TEST_F(ForeignStock, anotherRegistersKitSaleDeductsTheComponentsExactlyOnce)
{
    // K × 2 takes 6 A and 2 B, and P takes 1, which makes three movements. The unknown product and
    // the line that is not an object are skipped without failing the sale.
    const Event sold =
        sale(Json::array({line("K", 2), line("P", 1), line("ghost", 4), Json("no es un renglón")}));

    EXPECT_EQ(apply(sold), 3);
    // K itself stays at 20: selling a kit moves its components, never the kit's own row.
    EXPECT_EQ(onHand(), (std::vector<double>{20, 14, 18, 19}));
    // The mark holds amounts per unit sold, so A is 3.0 here although 6 left the shelf.
    EXPECT_EQ(movesOf(sold), R"({"K":[["A",3.0],["B",1.0]],"P":[["P",1.0]]})");
    EXPECT_EQ(table("SELECT product_id, type, quantity, unit_cost, reference, event_id, occurred_at"
                    " FROM stock_movements WHERE product_id = 'A'"),
              (std::vector<std::vector<std::string>>{{"A", "sale", "6.0", "100", "B2-000001",
                                                      sold.id().toStdString(),
                                                      sold.occurredAt().toIso().toStdString()}}));

    EXPECT_EQ(apply(sold), 0);
    EXPECT_EQ(onHand(), (std::vector<double>{20, 14, 18, 19}));
}

// A product named twice, loose and inside a kit: each line is taken in turn, every balance follows
// the one before, the lot and the average cost are those of the moment.
TEST_F(ForeignStock, aSaleNamingAProductTwiceTakesEachLineInTurn)
{
    // The average cost of A becomes (20 × 100 + 5 × 130) / 25 = 106, the unit cost expected on its
    // sale rows below.
    _stock.record(QStringLiteral("A"), InventoryMovementType::inbound, 5,
                  {.lotCode = QStringLiteral("L1"), .unitCost = 130});
    const Event sold = sale(Json::array({line("K", 2), line("A", 1), line("K", 1)}));

    EXPECT_EQ(apply(sold), 5);
    const std::string eventId = sold.id().toStdString();
    // Ordering by rowid gives the order of writing. A goes 25 − 6 = 19, then 18, then 15, which
    // shows that lines for the same product are not merged.
    EXPECT_EQ(table("SELECT product_id, quantity, delta, balance, unit_cost, event_id FROM stock_movements"
                    " WHERE type = 'sale' ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"A", "6.0", "-6.0", "19.0", "106", eventId},
                                                     {"B", "2.0", "-2.0", "18.0", "100", eventId},
                                                     {"A", "1.0", "-1.0", "18.0", "106", eventId},
                                                     {"A", "3.0", "-3.0", "15.0", "106", eventId},
                                                     {"B", "1.0", "-1.0", "17.0", "100", eventId}}));
    EXPECT_EQ(onHand(), (std::vector<double>{20, 15, 17, 20}));
    // The first 6 units of A use up the lot of 5; the remainder has no lot to come from, and
    // remaining stops at zero.
    EXPECT_EQ(table("SELECT remaining FROM stock_lots"), (std::vector<std::vector<std::string>>{{"0.0"}}));
    // K is sold on two lines but has one entry, since the amounts per unit are the same for both.
    EXPECT_EQ(movesOf(sold), R"({"K":[["A",3.0],["B",1.0]],"A":[["A",1.0]]})");
}

TEST_F(ForeignStock, aRefundPutsBackWhatTheSaleTookEvenAfterTheKitChanged)
{
    const Event sold = sale(Json::array({line("K", 2), line("P", 1)}));
    apply(sold);
    // The new kit is 10 A and no B. Were the refund worked out from it, A would rise by 10 and B
    // would not move; the expected 17 and 19 come from the recorded 3 A and 1 B.
    saveKit({{QStringLiteral("A"), 10}}, 30);

    EXPECT_EQ(apply(returnOf(EventType::saleRefunded, sold, Json::array({line("K", 1)}))), 2);
    EXPECT_EQ(onHand(), (std::vector<double>{20, 17, 19, 19}));
}

TEST_F(ForeignStock, aVoidPutsBackExactlyTheSumsTheSaleTookHere)
{
    // A leaves both inside the kit (6) and loose (1), so this sale writes four movements while its
    // void needs just one per product: 7 A, 2 B and 1 P.
    const Event sold = sale(Json::array({line("K", 2), line("A", 1), line("P", 1)}));
    apply(sold);
    EXPECT_EQ(onHand(), (std::vector<double>{20, 13, 18, 19}));

    const Event voided = returnOf(EventType::saleVoided, sold);
    EXPECT_EQ(apply(voided), 3);
    EXPECT_EQ(onHand(), (std::vector<double>{20, 20, 20, 20}));
    // What a void puts back is stored with type 'refund' under the void's own event id, not the
    // sale's.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_movements WHERE type = 'refund' AND event_id = '"
                     + voided.id().toStdString() + "'"),
              3);
    EXPECT_EQ(apply(voided), 0);
}

TEST_F(ForeignStock, withInventoryOffEventsAreMarkedAndNeverAppliedLater)
{
    const Event sold = sale(Json::array({line("K", 2)}));
    // The event is marked with no moves. Because the mark exists, turning inventory on later does
    // not deduct old sales from a stock that was counted since.
    EXPECT_EQ(apply(sold, false), 0);
    EXPECT_EQ(movesOf(sold), std::nullopt);
    EXPECT_EQ(apply(sold, true), 0);
    // Its void finds no recorded deduction and puts back nothing.
    EXPECT_EQ(apply(returnOf(EventType::saleVoided, sold)), 0);
    EXPECT_EQ(onHand(), (std::vector<double>{20, 20, 20, 20}));
}

// Events outside this path must not even be marked: the count of marks stays 0 through the whole
// loop, as nothing is cleared between rows.
TEST_F(ForeignStock, eventsOfThisRegisterOrAnotherBranchOrOtherTypesAreLeftAlone)
{
    struct Row
    {
        const char *name;
        Event event;
    };
    const Row rows[] = {
        {"this register's own sale", sale(Json::array({line("A", 1)}), myBranch, me)},
        {"another branch's sale", sale(Json::array({line("A", 1)}), QStringLiteral("branch-9"))},
        {"a product event", _events.make(EventType::productSaved, Json::object(), _clock.now())},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(apply(row.event), 0);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_applied_events"), 0);
    }
    EXPECT_EQ(onHand(), (std::vector<double>{20, 20, 20, 20}));
}

TEST_F(ForeignStock, aFailingEventLeavesNoMovementAndStaysUnmarked)
{
    // The first line is valid and the second has text for a quantity, so the failure comes after
    // work on A may have begun. Movement, balance and mark must all be undone together; a mark
    // left behind would make a later attempt return 0.
    const Event broken = sale(Json::array({line("A", 1), Json{{"productId", "B"}, {"quantity", "dos"}}}));
    EXPECT_THROW(apply(broken), TypeError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_movements"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_applied_events"), 0);
    EXPECT_EQ(onHand(), (std::vector<double>{20, 20, 20, 20}));
}

TEST_F(ForeignStock, anotherRegistersMovementsReachThisStock)
{
    struct Row
    {
        const char *name;
        Json payload;
        int written;
        double aAfter;
    };
    // Rows run against the same stock, so aAfter builds on the row before: 20 + 5 = 25, − 2 = 23,
    // − 1 = 22, − 2 = 20. Reordering them changes the expected values.
    const Row rows[] = {
        {"stock in with a lot",
         Json{{"productId", "A"},
              {"type", "in"},
              {"quantity", 5.0},
              {"unitCost", 90},
              {"expiresAt", "2025-04-01"},
              {"lot", "L1"}},
         1, 25},
        {"signed count adjustment", Json{{"productId", "A"}, {"type", "adjustment"}, {"quantity", -2.0}}, 1,
         23},
        {"shrinkage of a negative quantity",
         Json{{"productId", "A"}, {"type", "shrinkage"}, {"quantity", -1.0}}, 1, 22},
        {"an outgoing transfer of this branch",
         Json{{"productId", "A"},
              {"type", "transfer"},
              {"quantity", 2.0},
              {"reference", "transfer:branch-7:T-9"}},
         1, 20},
        {"an unknown type", Json{{"productId", "A"}, {"type", "robo"}, {"quantity", 3.0}}, 0, 20},
        {"a product this register lacks", Json{{"productId", "Z"}, {"type", "in"}, {"quantity", 3.0}}, 0, 20},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Event event = _events.make(EventType::inventoryMovement, row.payload, _clock.now());
        EXPECT_EQ(apply(event), row.written);
        EXPECT_EQ(_stock.quantity(QStringLiteral("A")), row.aAfter);
        // The last two rows write no movement but are still marked, so they are not considered
        // again.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_applied_events WHERE event_id = '"
                         + event.id().toStdString() + "'"),
                  1);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_movements WHERE event_id = '" + event.id().toStdString()
                         + "'"),
                  row.written);
    }
    EXPECT_EQ(table("SELECT lot_code, expires_at, quantity_in FROM stock_lots"),
              (std::vector<std::vector<std::string>>{{"L1", "2025-04-01", "5.0"}}));
    // The later outgoing movements and the count adjustment leave the average where the stock
    // arrival put it.
    EXPECT_EQ(_stock.costFor(QStringLiteral("A")), 98); // (100 × 20 + 90 × 5) / 25
}

TEST_F(ForeignStock, aTransferThisRegisterAlreadyReceivedIsNotReceivedAgain)
{
    // This register takes in 5 units of A under transfer R first; the event below is another
    // register's report of the same arrival.
    ASSERT_TRUE(
        _stock.receiveTransfer(QStringLiteral("branch-7"), QStringLiteral("A"), QStringLiteral("R"), 100, 5));
    const Event theirReceipt = _events.make(
        EventType::inventoryMovement,
        Json{{"productId", "A"}, {"type", "in"}, {"quantity", 5.0}, {"reference", "transfer_in:branch-7:R"}},
        _clock.now());
    EXPECT_EQ(apply(theirReceipt), 0);
    EXPECT_EQ(_stock.quantity(QStringLiteral("A")), 25);

    // The same reference with another product is a different arrival, so a transfer is recognised
    // by its reference and product together, not by the reference alone.
    const Event otherTransfer = _events.make(
        EventType::inventoryMovement,
        Json{{"productId", "B"}, {"type", "in"}, {"quantity", 5.0}, {"reference", "transfer_in:branch-7:R"}},
        _clock.now());
    EXPECT_EQ(apply(otherTransfer), 1);
    EXPECT_EQ(_stock.quantity(QStringLiteral("B")), 25);
}

// Sales made at this register go in through applySale rather than applyEvent. The recorded
// deduction is then found again by the receipt number, which deduct fixes as A1-000042.
class OwnSaleReturns : public ForeignStock
{
protected:
    void deduct(const std::vector<ProductQuantity> &lines)
    {
        Json sold = Json::array();
        for (const ProductQuantity &line : lines) {
            sold.push_back(Json{{"productId", line.productId.toStdString()}, {"quantity", line.quantity}});
        }
        const Event sale =
            _events.makeAs(myBranch, me, EventType::saleRecorded,
                           Json{{"receiptNumber", "A1-000042"}, {"lines", std::move(sold)}}, _clock.now());
        _stock.applySale(sale, true, unitsPerSold(_catalog, _kits));
    }
};

TEST_F(OwnSaleReturns, followTheSalesOwnDeduction)
{
    const std::vector<ProductQuantity> sold{
        {QStringLiteral("K"), 2}, {QStringLiteral("A"), 2}, {QStringLiteral("P"), 1}};
    deduct(sold);
    // The kit changes after the sale; a refund still returns what one kit really took.
    saveKit({{QStringLiteral("A"), 5}, {QStringLiteral("B"), 2}}, 30);

    const std::vector<ProductQuantity> refund = _stock.returnsForOwnSale(
        QStringLiteral("A1-000042"),
        std::vector<ProductQuantity>{{QStringLiteral("K"), 1}, {QStringLiteral("P"), 1}}, sold);
    EXPECT_EQ(refund, (std::vector<ProductQuantity>{
                          {QStringLiteral("A"), 3}, {QStringLiteral("B"), 1}, {QStringLiteral("P"), 1}}));

    // With nullopt for the lines the whole sale comes back, merged by product: A is 2 × 3 from the
    // kit plus 2 loose = 8.
    const std::vector<ProductQuantity> wholeVoid =
        _stock.returnsForOwnSale(QStringLiteral("A1-000042"), std::nullopt, sold);
    EXPECT_EQ(wholeVoid, (std::vector<ProductQuantity>{
                             {QStringLiteral("A"), 8}, {QStringLiteral("B"), 2}, {QStringLiteral("P"), 1}}));
}

// With no deduction stored under the receipt there is nothing to expand a kit with, so K comes
// back as K: the refund's lines when given, otherwise the sold lines.
TEST_F(OwnSaleReturns, withoutADeductionHereTheLinesComeBackUnchanged)
{
    const std::vector<ProductQuantity> sold{{QStringLiteral("K"), 2}, {QStringLiteral("P"), 1}};
    const std::vector<ProductQuantity> refund{{QStringLiteral("K"), 1}};
    EXPECT_EQ(_stock.returnsForOwnSale(QStringLiteral("A1-000099"), refund, sold), refund);
    EXPECT_EQ(_stock.returnsForOwnSale(QStringLiteral("A1-000099"), std::nullopt, sold), sold);
}

} // namespace
