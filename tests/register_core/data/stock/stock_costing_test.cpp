/*
 * Tests the cost side of stock and the transfers between branches. Movements go in through the
 * fixture's _stock, and the results are read back both through its methods and straight from the
 * tables. Stock in with a cost moves the average and last cost, decreases use up lots by expiry
 * date, and a transfer leaves one branch and enters another with a reference that names the other
 * side. TransferReference is tested apart from the database, since it only converts between text
 * and parts.
 */
#include "data/stock/transfer_reference.h"
#include "domain/base/errors.h"
#include "stock_fixture.h"

namespace {

using StockCosting = StockTest;

TEST_F(StockCosting, stockInWithACostMovesTheAverageAndTheLastCost)
{
    struct Row
    {
        const char *name;
        double onHand;
        std::optional<qint64> storedAverage;
        double received;
        qint64 unitCost;
        qint64 average;
    };
    // The new average is (on hand × old average + received × unit cost) / total quantity. The
    // first row gives (10 × 1000 + 5 × 1300) / 15 = 1100. Without a costs row the catalogue cost
    // of 600 stands in, so (10 × 600 + 10 × 1000) / 20 = 800. Stock at or below zero weighs
    // nothing, which leaves just the new cost. The last row gives 1000.5, rounded to 1001.
    const Row rows[] = {
        {"weighted by what is on hand", 10, 1000, 5, 1300, 1100},
        {"negative stock carries no weight", -4, 5000, 6, 900, 900},
        {"nothing on hand", 0, 5000, 3, 700, 700},
        {"no costs row starts from the catalogue cost", 10, std::nullopt, 10, 1000, 800},
        {"halves round away from zero", 1, 1000, 1, 1001, 1001},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // All rows use the same product, so the costs and quantities of the row before must go
        // first.
        db().exec("DELETE FROM stock_costs; DELETE FROM stock");
        addProduct(QStringLiteral("p"), 600);
        _stock.adjust(QStringLiteral("p"), row.onHand);
        // The stored last cost of 1 matches no row's unit cost, so the check below fails if the
        // movement does not replace it.
        if (row.storedAverage) {
            db().exec("INSERT INTO stock_costs (product_id, average_cost, last_cost) VALUES ('p', "
                      + std::to_string(*row.storedAverage) + ", 1)");
        }
        _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, row.received,
                      {.unitCost = row.unitCost});
        EXPECT_EQ(table("SELECT average_cost, last_cost FROM stock_costs WHERE product_id = 'p'"),
                  (std::vector<std::vector<std::string>>{
                      {std::to_string(row.average), std::to_string(row.unitCost)}}));
        // costFor returns the average here because that is the costing method in force by default.
        EXPECT_EQ(_stock.costFor(QStringLiteral("p")), row.average);
    }
}

TEST_F(StockCosting, theCostingMethodChoosesWhichCostIsReported)
{
    addProduct(QStringLiteral("p"), 600);
    addProduct(QStringLiteral("q"), 450);
    // Starting from no stock, the first movement sets the average to 1000; the second moves it to
    // (10 × 1000 + 5 × 1300) / 15 = 1100 and leaves 1300 as the last cost.
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 10, {.unitCost = 1000});
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 5, {.unitCost = 1300});
    // Only stock in with a cost changes costs.
    _stock.record(QStringLiteral("p"), InventoryMovementType::refund, 5, {.unitCost = 9999});
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 5);

    EXPECT_EQ(_stock.costingMethod(), CostingMethod::average);
    EXPECT_EQ(_stock.costFor(QStringLiteral("p")), 1100);
    // Product q never had stock in with a cost, so its catalogue cost is reported under either
    // method. An unknown product costs 0.
    EXPECT_EQ(_stock.costFor(QStringLiteral("q")), 450);
    EXPECT_EQ(_stock.costFor(QStringLiteral("nadie")), 0);

    db().exec("UPDATE inventory_settings SET costing_method = 'last'");
    EXPECT_EQ(_stock.costingMethod(), CostingMethod::last);
    EXPECT_EQ(_stock.costFor(QStringLiteral("p")), 1300);
    EXPECT_EQ(_stock.costFor(QStringLiteral("q")), 450);

    // A method name that is not recognised, or a missing settings row, falls back to the average
    // instead of failing.
    db().exec("UPDATE inventory_settings SET costing_method = 'fifo'");
    EXPECT_EQ(_stock.costingMethod(), CostingMethod::average);
    db().exec("DELETE FROM inventory_settings");
    EXPECT_EQ(_stock.costingMethod(), CostingMethod::average);
}

TEST_F(StockCosting, decreasesUseUpTheLotsThatExpireFirst)
{
    addProduct(QStringLiteral("p"));
    // The lot that expires later is received first, so using lots in order of arrival would give a
    // different result.
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 5, {.expiresAt = QDate(2025, 3, 20)});
    _clock.advanceSeconds(1);
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 5, {.expiresAt = QDate(2025, 2, 20)});
    _clock.advanceSeconds(1);
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 5,
                  {.lotCode = QStringLiteral("SIN-CAD")});

    // The 7 units take all 5 of the February lot and 2 of the March lot, leaving 3. The lot
    // without a date comes last and stays whole.
    _stock.record(QStringLiteral("p"), InventoryMovementType::sale, 7);

    const std::vector<StockLot> expected{{QStringLiteral("p"), 3, QDate(2025, 3, 20), std::nullopt},
                                         {QStringLiteral("p"), 5, std::nullopt, QStringLiteral("SIN-CAD")}};
    EXPECT_EQ(_stock.lotsOf(QStringLiteral("p")), expected);
    // A used-up lot keeps its row with nothing remaining, but lotsOf no longer lists it.
    EXPECT_EQ(table("SELECT remaining FROM stock_lots WHERE expires_at = '2025-02-20'"),
              (std::vector<std::vector<std::string>>{{"0.0"}}));

    // A decrease larger than every lot empties them and no lot goes below zero.
    _stock.record(QStringLiteral("p"), InventoryMovementType::shrinkage, 20);
    EXPECT_TRUE(_stock.lotsOf(QStringLiteral("p")).empty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_lots WHERE remaining < 0"), 0);
    // The quantity may go negative although lots may not: 15 received - 7 sold - 20 lost = -12,
    // while the lots held only 8.
    EXPECT_EQ(_stock.quantity(QStringLiteral("p")), -12);
}

TEST_F(StockCosting, aNegligibleDecreaseLeavesTheLotsAlone)
{
    addProduct(QStringLiteral("p"));
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 5, {.lotCode = QStringLiteral("L1")});
    _stock.adjust(QStringLiteral("p"), -1e-9);
    // The comparison is exact, so taking even a billionth from the lot would show.
    EXPECT_EQ(_stock.lotsOf(QStringLiteral("p")).front().remaining, 5);
}

TEST_F(StockCosting, expiringLotsReachUpToTheLimitDayIncludingExpiredOnes)
{
    // Noon in Mexico City and in UTC alike: the local date is the same calendar day either way.
    _clock.set(Timestamp::parseIso(QStringLiteral("2025-03-07T18:00:00.000Z")));
    const QDate today = _clock.now().toDateTime().toLocalTime().date();
    addProduct(QStringLiteral("b"));
    addProduct(QStringLiteral("a"));
    addProduct(QStringLiteral("gone"));
    // Lots for b go in before those for a, so the order checked below cannot come from the order
    // of insertion.
    _stock.record(QStringLiteral("b"), InventoryMovementType::inbound, 1, {.expiresAt = today});
    _stock.record(QStringLiteral("a"), InventoryMovementType::inbound, 1, {.expiresAt = today});
    _stock.record(QStringLiteral("a"), InventoryMovementType::inbound, 1, {.expiresAt = today.addDays(-3)});
    _stock.record(QStringLiteral("a"), InventoryMovementType::inbound, 1, {.expiresAt = today.addDays(1)});
    _stock.record(QStringLiteral("gone"), InventoryMovementType::inbound, 1, {.expiresAt = today});
    // Deletes the product but not its lot, which must then be missing from the list: five lots
    // were recorded, yet only four can appear.
    db().exec("DELETE FROM products WHERE id = 'gone'");

    const std::vector<StockLot> todayLots = _stock.expiringWithin(0);
    // A limit of 0 days takes in today and anything already expired: a from three days ago, then a
    // and b of today. The lot for tomorrow joins with a limit of 1.
    ASSERT_EQ(todayLots.size(), 3U);
    EXPECT_EQ(todayLots[0].expiresAt, today.addDays(-3));
    EXPECT_EQ(todayLots[1].productId, QStringLiteral("a")); // same day: by the product's description
    EXPECT_EQ(todayLots[2].productId, QStringLiteral("b"));
    EXPECT_EQ(_stock.expiringWithin(1).size(), 4U);

    struct Row
    {
        std::optional<QDate> expiry;
        std::optional<qint64> daysLeft;
    };
    // Days left go negative after the expiry date, and a lot without a date has no value rather
    // than 0.
    const Row rows[] = {
        {today.addDays(2), 2}, {today, 0}, {today.addDays(-3), -3}, {std::nullopt, std::nullopt}};
    for (const Row &row : rows) {
        EXPECT_EQ((StockLot{QStringLiteral("a"), 1, row.expiry, std::nullopt}.daysLeft(today)), row.daysLeft);
    }
}

TEST(TransferReference, parsesOnlyWellFormedReferences)
{
    struct Row
    {
        const char *text;
        std::optional<TransferReference> parsed;
    };
    // A reference has exactly three parts split by colons, none of them empty, and starts with one
    // of two known prefixes. The prefix carries the direction: "transfer" for outgoing and
    // "transfer_in" for incoming.
    const Row rows[] = {
        {"transfer:b2:T-1",
         TransferReference(TransferDirection::outgoing, QStringLiteral("b2"), QStringLiteral("T-1"))},
        {"transfer_in:b1:T-1",
         TransferReference(TransferDirection::incoming, QStringLiteral("b1"), QStringLiteral("T-1"))},
        {"transfer:b2", std::nullopt},
        {"transfer:b2:T:1", std::nullopt},
        {"transfer::T-1", std::nullopt},
        {"transfer:b2:", std::nullopt},
        {"traspaso:b2:T-1", std::nullopt},
        {"purchase", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TransferReference::parse(QString::fromUtf8(row.text)), row.parsed);
        if (row.parsed) {
            // Encoding has to give back the very same text, because references are stored and sent
            // as text.
            EXPECT_EQ(row.parsed->encode(), QString::fromUtf8(row.text));
        }
    }
    EXPECT_EQ(TransferReference::parse(std::nullopt), std::nullopt);
}

TEST_F(StockCosting, aTransferLeavesAtItsCostAndMustMoveSomething)
{
    addProduct(QStringLiteral("p"), 600);
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 10, {.unitCost = 800});
    // NaN compares false with every number, so a check written as quantity <= 0 would let it
    // through.
    for (const double quantity : {0.0, -2.0, std::nan("")}) {
        try {
            _stock.sendTransfer(_clock.now(), QStringLiteral("p"), QStringLiteral("b2"),
                                QStringLiteral("T-1"), quantity);
            ADD_FAILURE() << "expected ArgumentError";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.userMessage(), QString::fromUtf8("Un traspaso mueve más que cero"));
        }
    }
    // Only the stock in from the setup is there, so the refused transfers wrote no movement.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_movements"), 1);

    const InventoryMovement sent = _stock.sendTransfer(_clock.now(), QStringLiteral("p"),
                                                       QStringLiteral("b2"), QStringLiteral("T-1"), 4);
    EXPECT_EQ(sent.type, InventoryMovementType::transfer);
    EXPECT_EQ(sent.delta, -4);
    // The unit cost is the average of 800 from the stock in, not the catalogue cost of 600.
    EXPECT_EQ(sent.unitCost, 800);
    EXPECT_EQ(sent.reference, QStringLiteral("transfer:b2:T-1"));
    EXPECT_EQ(sent.transfer()->direction(), TransferDirection::outgoing);
    EXPECT_EQ(_stock.quantity(QStringLiteral("p")), 6);
}

TEST_F(StockCosting, aTransferIsReceivedOnceWhicheverRoadBringsIt)
{
    addProduct(QStringLiteral("p"), 600);
    // The payload as branch b2 would send it: its reference names the destination b1, and the
    // sender is known only from the branch of the event.
    Json sent{{"productId", "p"},
              {"type", "transfer"},
              {"quantity", 4.0},
              {"unitCost", 812.5},
              {"reference", "transfer:b1:T-1"}};
    struct Row
    {
        const char *name;
        Json payload;
        const char *eventBranch;
        const char *typeKey;
    };
    Json otherBranch = sent;
    otherBranch["reference"] = "transfer:b9:T-1";
    Json notATransfer = sent;
    notATransfer["type"] = "in";
    Json unknownProduct = sent;
    unknownProduct["productId"] = "nadie";
    // Each row differs from the accepted call in one respect, so each condition is tested alone.
    // An event that does not apply gives no movement and throws nothing.
    const Row ignored[] = {
        {"sent to another branch", otherBranch, "b2", "inventory.movement"},
        {"not a transfer", notATransfer, "b2", "inventory.movement"},
        {"another event type", sent, "b2", "sale.recorded"},
        {"a product this register lacks", unknownProduct, "b2", "inventory.movement"},
    };
    for (const Row &row : ignored) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(_stock.receiveTransferEvent(QStringLiteral("b1"), row.payload,
                                              QString::fromUtf8(row.eventBranch),
                                              QString::fromUtf8(row.typeKey)),
                  std::nullopt);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_movements"), 0);

    const std::optional<InventoryMovement> received = _stock.receiveTransferEvent(
        QStringLiteral("b1"), sent, QStringLiteral("b2"), QStringLiteral("inventory.movement"));
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->type, InventoryMovementType::inbound);
    EXPECT_EQ(received->delta, 4);
    // A fractional cost of 812.5 is rounded to 813. With nothing on hand before, it also becomes
    // the average.
    EXPECT_EQ(received->unitCost, 813);
    // The receiver's reference names the sender b2, the reverse of the reference in the payload.
    EXPECT_EQ(received->reference, QStringLiteral("transfer_in:b2:T-1"));
    EXPECT_EQ(_stock.costFor(QStringLiteral("p")), 813);

    // The same transfer comes again, first as a repeated event and then through a direct receipt.
    // Both must be turned down, or the quantity would go from 4 to 8 or 12.
    EXPECT_EQ(_stock.receiveTransferEvent(QStringLiteral("b1"), sent, QStringLiteral("b2"),
                                          QStringLiteral("inventory.movement")),
              std::nullopt);
    EXPECT_EQ(_stock.receiveTransfer(QStringLiteral("b2"), QStringLiteral("p"), QStringLiteral("T-1"),
                                     std::nullopt, 4),
              std::nullopt);
    EXPECT_EQ(_stock.quantity(QStringLiteral("p")), 4);
}

} // namespace
