/*
 * Exercises the stock store through its own calls: recording movements, applying this register's
 * sales, reading the kardex and lots, and listing products that are running out. Most tests add a
 * product, record movements on the fake clock, then compare the returned movement with the stored
 * rows. Along with the figures they check that a refused or failed call leaves no rows, no open
 * transaction and no running statement. The final test rebuilds an older table of applied events
 * and migrates it.
 */
#include "domain/base/errors.h"
#include "domain/sale/cart.h"
#include "stock_fixture.h"

#include <sqlite3.h>

namespace {

class StockMovements : public StockTest
{
protected:
    // Each sold product takes only itself off the shelf.
    const UnitsPerSold itself = [](const QString &productId) {
        return std::vector<ProductQuantity>{{productId, 1}};
    };

    Event saleOf(std::initializer_list<std::pair<const char *, double>> lines, const char *receipt,
                 const char *cashier = nullptr)
    {
        Json sold = Json::array();
        for (const auto &[productId, quantity] : lines) {
            sold.push_back(Json{{"productId", productId}, {"quantity", quantity}});
        }
        Json payload{{"receiptNumber", receipt}, {"lines", std::move(sold)}};
        // The key is left out when no cashier is given, rather than written as null.
        if (cashier) {
            payload["cashierName"] = cashier;
        }
        return _events.make(EventType::saleRecorded, std::move(payload), _clock.now());
    }
};

// A kept statement left mid-run would hold a read of the file open between sales.
bool anyStatementRunning(SQLite::Database &db)
{
    // Passing nullptr asks SQLite for the first prepared statement of the connection. One counts
    // as busy when it has been stepped but has neither run to its end nor been reset.
    for (sqlite3_stmt *statement = sqlite3_next_stmt(db.getHandle(), nullptr); statement;
         statement = sqlite3_next_stmt(db.getHandle(), statement)) {
        if (sqlite3_stmt_busy(statement)) {
            return true;
        }
    }
    return false;
}

// Callers may pass either sign: the type decides the direction and the stored quantity is the
// magnitude. Adjustment is the exception, keeping its sign because a count can correct either way,
// so −3 is stored as −3.
TEST_F(StockMovements, recordingResolvesTheSignOfEachType)
{
    struct Row
    {
        InventoryMovementType type;
        double quantity;
        double storedQuantity;
        double delta;
    };
    // The balance carries over from row to row: 3, 0, −3, −6, −4, −7, −4, −7.
    const Row rows[] = {
        {InventoryMovementType::inbound, -3, 3, 3},   {InventoryMovementType::outbound, -3, 3, -3},
        {InventoryMovementType::shrinkage, 3, 3, -3}, {InventoryMovementType::adjustment, -3, -3, -3},
        {InventoryMovementType::adjustment, 2, 2, 2}, {InventoryMovementType::sale, 3, 3, -3},
        {InventoryMovementType::refund, -3, 3, 3},    {InventoryMovementType::transfer, 3, 3, -3},
    };
    addProduct(QStringLiteral("p"));
    double onHand = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(inventoryMovementTypeKey(row.type).toStdString() + " " + std::to_string(row.quantity));
        // Each movement gets a later time, so that the front of the kardex is the one just
        // recorded.
        _clock.advanceSeconds(1);
        const InventoryMovement movement = _stock.record(QStringLiteral("p"), row.type, row.quantity);
        onHand += row.delta;
        EXPECT_EQ(movement.quantity, row.storedQuantity);
        EXPECT_EQ(movement.delta, row.delta);
        EXPECT_EQ(movement.balance, onHand);
        EXPECT_EQ(_stock.quantity(QStringLiteral("p")), onHand);
        const InventoryMovement stored = _stock.kardex(QStringLiteral("p")).front();
        EXPECT_EQ(stored.quantity, row.storedQuantity);
        EXPECT_EQ(stored.delta, row.delta);
        EXPECT_EQ(stored.type, row.type);
    }
}

TEST_F(StockMovements, aMovementThatMovesNothingIsRefusedForEveryType)
{
    addProduct(QStringLiteral("p"));
    for (const InventoryMovementType type :
         {InventoryMovementType::inbound, InventoryMovementType::outbound, InventoryMovementType::shrinkage,
          InventoryMovementType::adjustment, InventoryMovementType::sale, InventoryMovementType::refund,
          InventoryMovementType::transfer}) {
        // Negative zero equals zero, but NaN compares false with everything, so a plain test
        // against zero would let it through.
        for (const double quantity : {0.0, -0.0, std::nan("")}) {
            SCOPED_TRACE(inventoryMovementTypeKey(type).toStdString());
            // Caught by hand because the message shown to the user and the name of the argument
            // are checked as well as the type.
            try {
                _stock.record(QStringLiteral("p"), type, quantity);
                ADD_FAILURE() << "expected ArgumentError";
            } catch (const ArgumentError &error) {
                EXPECT_EQ(error.userMessage(), QStringLiteral("Un movimiento de inventario mueve algo"));
                EXPECT_EQ(error.argumentName(), QStringLiteral("quantity"));
            }
        }
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_movements"), 0);
    // The refusal comes before any write, so not even an empty stock row is created for the
    // product.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock"), 0);
}

TEST_F(StockMovements, aMovementOfAnUnknownProductFailsWithoutLeavingAnything)
{
    // The error here is SQLite's own, raised while writing, unlike the argument check for a zero
    // quantity. The movement must not survive it.
    EXPECT_THROW(_stock.record(QStringLiteral("nadie"), InventoryMovementType::inbound, 5),
                 SQLite::Exception);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_movements"), 0);
}

TEST_F(StockMovements, theStoreIsLeftIdleAndReadyAfterEachMovementEvenAFailedOne)
{
    addProduct(QStringLiteral("p"));
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 5, {.lotCode = QStringLiteral("L1")});
    EXPECT_FALSE(anyStatementRunning(db()));
    _stock.applySale(saleOf({{"p", 2}}, "A1-000001"), true, itself);
    EXPECT_FALSE(anyStatementRunning(db()));
    EXPECT_DOUBLE_EQ(_stock.quantity(QStringLiteral("p")), 3);
    EXPECT_FALSE(anyStatementRunning(db()));

    // A failure must also reset the statements it was using. The next record reuses the store and
    // has to see 5 − 2 = 3 on hand, giving 2.
    EXPECT_THROW(_stock.record(QStringLiteral("nadie"), InventoryMovementType::outbound, 1),
                 SQLite::Exception);
    EXPECT_FALSE(anyStatementRunning(db()));
    const InventoryMovement next = _stock.record(QStringLiteral("p"), InventoryMovementType::outbound, 1);
    EXPECT_EQ(next.balance, 2);
    // The lot follows the balance: 5 − 2 − 1 = 2, with nothing taken by the failed call.
    EXPECT_EQ(table("SELECT remaining FROM stock_lots"), (std::vector<std::vector<std::string>>{{"2.0"}}));
}

TEST_F(StockMovements, recordKeepsWhoWhyAndWhenAndReturnsLotDetails)
{
    addProduct(QStringLiteral("p"));
    const Timestamp when = Timestamp::parseIso(QStringLiteral("2025-02-01T10:00:00.000Z"));
    const InventoryMovement movement =
        _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 12,
                      {when, QStringLiteral("Ana"), QDate(2025, 6, 1), QStringLiteral("  L-7 "),
                       InventoryReason::purchase, 950});
    // The reason is stored as its key in the reference field, from which inventoryReasonFromKey
    // reads it back.
    EXPECT_EQ(movement.reference, QStringLiteral("purchase"));
    EXPECT_EQ(movement.userName, QStringLiteral("Ana"));
    EXPECT_EQ(movement.occurredAt, when);
    EXPECT_EQ(movement.lot, QStringLiteral("L-7"));
    EXPECT_EQ(movement.expiresAt, QDate(2025, 6, 1));
    EXPECT_EQ(movement.unitCost, 950);

    InventoryMovement readBack = _stock.kardex(QStringLiteral("p")).front();
    // The kardex does not return lot details; they come back only from record itself. Copying them
    // over lets the comparison below cover all the other fields at once.
    EXPECT_EQ(readBack.expiresAt, std::nullopt);
    EXPECT_EQ(readBack.lot, std::nullopt);
    readBack.expiresAt = movement.expiresAt;
    readBack.lot = movement.lot;
    EXPECT_EQ(readBack, movement);
    EXPECT_EQ(inventoryReasonFromKey(readBack.reference), InventoryReason::purchase);
}

TEST_F(StockMovements, lotsOpenOnlyForStockArrivingWithAnExpiryOrALotCode)
{
    addProduct(QStringLiteral("p"));
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 4, {.expiresAt = QDate(2025, 6, 1)});
    // A code of blanks counts as no code, so these 4 units raise the stock without opening a lot.
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 4, {.lotCode = QStringLiteral("   ")});
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 4, {.lotCode = QStringLiteral("A1")});
    // A negative adjustment opens no lot even with a code. The unit comes off the lot that has an
    // expiry date, leaving 3.0 there and 4.0 in A1.
    _stock.record(QStringLiteral("p"), InventoryMovementType::adjustment, -1,
                  {.lotCode = QStringLiteral("B2")});
    EXPECT_EQ(table("SELECT lot_code, expires_at, quantity_in, remaining FROM stock_lots ORDER BY expires_at "
                    "IS NULL"),
              (std::vector<std::vector<std::string>>{{"NULL", "2025-06-01", "4.0", "3.0"},
                                                     {"A1", "NULL", "4.0", "4.0"}}));
}

// Selling or taking out more than is on record is allowed: 2 − 5 is kept as −3 and not cut to
// zero.
TEST_F(StockMovements, theBalanceIsTheStockAfterTheMovementEvenBelowZero)
{
    addProduct(QStringLiteral("p"));
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 2);
    const InventoryMovement movement = _stock.record(QStringLiteral("p"), InventoryMovementType::outbound, 5);
    EXPECT_EQ(movement.balance, -3);
    EXPECT_EQ(_stock.quantity(QStringLiteral("p")), -3);
}

TEST_F(StockMovements, aSaleDeductsEachLineAtTheProductsCost)
{
    addProduct(QStringLiteral("queso"), 12000, Json{{"unit", "kg"}});
    addProduct(QStringLiteral("pan"), 300);
    // The cashier's name ends up as user_name and the receipt number as reference. The unit cost
    // stays that of one unit, so 1.5 kg of queso still shows 12000.
    const Event sale = saleOf({{"queso", 1.5}, {"pan", 2}}, "A1-000007", "Ana");
    _stock.applySale(sale, true, itself);
    const std::string eventId = sale.id().toStdString();
    EXPECT_EQ(table("SELECT product_id, type, quantity, delta, unit_cost, reference, user_name, occurred_at,"
                    " event_id FROM stock_movements ORDER BY product_id"),
              (std::vector<std::vector<std::string>>{{"pan", "sale", "2.0", "-2.0", "300", "A1-000007", "Ana",
                                                      "2025-03-07T18:04:05.120Z", eventId},
                                                     {"queso", "sale", "1.5", "-1.5", "12000", "A1-000007",
                                                      "Ana", "2025-03-07T18:04:05.120Z", eventId}}));
}

// A sale is one unit: called alone it is its own; inside a caller's transaction a failure half way
// leaves it to the caller to roll back, and that rollback leaves nothing of the sale either.
TEST_F(StockMovements, aSaleThatFailsHalfWayLeavesNothingOnceItsUnitIsUndone)
{
    addProduct(QStringLiteral("a"));
    addProduct(QStringLiteral("b"));
    _stock.adjust(QStringLiteral("a"), 10);
    // The lookup works for a and throws for b, so the sale breaks after its first line has been
    // resolved.
    const UnitsPerSold failingOnB = [](const QString &productId) {
        if (productId == QLatin1String("b")) {
            throw StateError(QStringLiteral("sin componentes"));
        }
        return std::vector<ProductQuantity>{{productId, 1}};
    };
    for (const bool insideCallersUnit : {false, true}) {
        SCOPED_TRACE(insideCallersUnit ? "inside the caller's unit" : "alone");
        if (insideCallersUnit) {
            db().exec("SAVEPOINT caller");
        }
        EXPECT_THROW(_stock.applySale(saleOf({{"a", 2}, {"b", 1}}, "A1-000001"), true, failingOnB),
                     StateError);
        if (insideCallersUnit) {
            // ROLLBACK TO undoes the work but keeps the savepoint open; RELEASE is needed to close
            // it and end the transaction it started.
            db().exec("ROLLBACK TO caller");
            db().exec("RELEASE caller");
        }
        // Autocommit is on only when no transaction is open, so this catches one left behind in
        // either case.
        EXPECT_TRUE(sqlite3_get_autocommit(db().getHandle()));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_movements WHERE type = 'sale'"), 0);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock_applied_events"), 0);
        EXPECT_DOUBLE_EQ(_stock.quantity(QStringLiteral("a")), 10);
    }
}

TEST_F(StockMovements, theKardexShowsTheNewestFiveNewestIdFirstAtTheSameInstant)
{
    addProduct(QStringLiteral("p"));
    QStringList ids;
    for (int index = 0; index < 7; ++index) {
        if (index != 6) {
            _clock.advanceSeconds(60); // the last two share an instant
        }
        ids.prepend(_stock.record(QStringLiteral("p"), InventoryMovementType::inbound, index + 1).id);
    }
    // The two newest ids share an instant, and which is greater isn't fixed by the order of
    // recording. The greater is put first, as the kardex is expected to do.
    if (ids[0] < ids[1]) {
        ids.swapItemsAt(0, 1);
    }
    QStringList kardex;
    for (const InventoryMovement &movement : _stock.kardex(QStringLiteral("p"))) {
        kardex.append(movement.id);
    }
    EXPECT_EQ(kardex, ids.mid(0, 5));
}

TEST_F(StockMovements, anUnknownStoredTypeIsAStateErrorInTheKardex)
{
    addProduct(QStringLiteral("p"));
    _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 1);
    db().exec("UPDATE stock_movements SET type = 'robo'");
    EXPECT_THROW(_stock.kardex(QStringLiteral("p")), StateError);
    // Keys are matched exactly: the stored form is "in", so "In" is an error rather than an
    // inbound movement.
    EXPECT_THROW(inventoryMovementTypeFromKey(QStringLiteral("In")), StateError);
}

TEST_F(StockMovements, runningOutWeighsStockAgainstTheMinimumAndTwoWeeksOfSales)
{
    struct Row
    {
        const char *name;
        double onHand;
        double minStock;
        bool runningOut;
    };
    const Row rows[] = {
        {"5 days of cover", 10, 0, true},
        {"exactly 7 days of cover", 14, 0, true},
        {"10 days of cover", 20, 0, false},
        {"10 days of cover but at the minimum", 20, 20, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        db().exec("DELETE FROM stock_movements; DELETE FROM stock; DELETE FROM products");
        addProduct(QStringLiteral("p"), 600, Json{{"minStock", row.minStock}});
        // The arrival is 28 above the target because the sale below takes 28 off again, leaving
        // row.onHand.
        _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, row.onHand + 28,
                      {.at = _clock.now().plusDays(-20)});
        // 28 units sold over the last 14 days: 2 a day; a sale older than that does not count.
        _stock.record(QStringLiteral("p"), InventoryMovementType::sale, 28,
                      {.at = _clock.now().plusDays(-3)});
        // These 9 units cancel the sale of 9 on the following day, so the old sale can test the
        // fourteen-day window without changing what is on hand. If it counted, the rate would be
        // 37 / 14 instead of 2.
        _stock.record(QStringLiteral("p"), InventoryMovementType::inbound, 9,
                      {.at = _clock.now().plusDays(-16)});
        _stock.record(QStringLiteral("p"), InventoryMovementType::sale, 9,
                      {.at = _clock.now().plusDays(-15)});
        const std::vector<RunningOutItem> items = _stock.runningOut();
        if (row.runningOut) {
            ASSERT_EQ(items.size(), 1U);
            EXPECT_EQ(items[0], (RunningOutItem{QStringLiteral("p"), row.onHand, row.minStock, 2}));
        } else {
            EXPECT_TRUE(items.empty());
        }
        // The rate is reported whether or not the product is running out.
        EXPECT_EQ(_stock.dailyRates().value(QStringLiteral("p")), 2);
    }
}

TEST_F(StockMovements, runningOutPutsTheShortestCoverFirst)
{
    addProduct(QStringLiteral("agotado"), 600, Json{{"minStock", 1.0}});
    addProduct(QStringLiteral("lento"), 600, Json{{"minStock", 50.0}});
    addProduct(QStringLiteral("rapido"));
    addProduct(QStringLiteral("sin-fila"), 600, Json{{"minStock", 3.0}});
    // Stock is −2 with no sales, and yet it comes first: having nothing left outranks the lack of
    // a sales rate.
    _stock.adjust(QStringLiteral("agotado"), -2);
    // It has 40 against a minimum of 50, so it is listed, but last, as it has no sales.
    _stock.adjust(QStringLiteral("lento"), 40);
    // 34 − 28 leaves 6 on hand, and 28 sold over 14 days is 2 a day, so cover is 3 days. It has no
    // minimum and is listed for its short cover alone.
    _stock.record(QStringLiteral("rapido"), InventoryMovementType::inbound, 34,
                  {.at = _clock.now().plusDays(-5)});
    _stock.record(QStringLiteral("rapido"), InventoryMovementType::sale, 28,
                  {.at = _clock.now().plusDays(-1)});
    QStringList order;
    for (const RunningOutItem &item : _stock.runningOut()) {
        order.append(item.productId);
    }
    // No stock row never qualifies; no sales means endless cover.
    EXPECT_EQ(order, (QStringList{"agotado", "rapido", "lento"}));
}

TEST_F(StockMovements, thePayloadCarriesOptionalKeysOnlyWhenSet)
{
    InventoryMovement movement;
    movement.productId = QStringLiteral("p");
    movement.type = InventoryMovementType::adjustment;
    movement.quantity = -3;
    // The text is compared whole, so key order counts too, as does the decimal part that marks a
    // quantity as a real number. An adjustment keeps its minus sign.
    EXPECT_EQ(dumpJson(StockSqlite::payloadFor(movement)),
              R"({"productId":"p","type":"adjustment","quantity":-3.0})");

    movement.type = InventoryMovementType::inbound;
    movement.quantity = 12;
    movement.unitCost = 950;
    movement.reference = QStringLiteral("purchase");
    // A year below 1000 shows that the date is padded to four digits, giving 0987-03-05.
    movement.expiresAt = QDate(987, 3, 5);
    movement.lot = QStringLiteral("L-7");
    EXPECT_EQ(dumpJson(StockSqlite::payloadFor(movement)),
              R"({"productId":"p","type":"in","quantity":12.0,"unitCost":950,"reference":"purchase",)"
              R"("expiresAt":"0987-03-05","lot":"L-7"})");
}

TEST_F(StockMovements, theMinimumIsZeroForAnUnknownProduct)
{
    addProduct(QStringLiteral("p"), 600, Json{{"minStock", 4.5}});
    EXPECT_EQ(_stock.minimumFor(QStringLiteral("p")), 4.5);
    EXPECT_EQ(_stock.minimumFor(QStringLiteral("nadie")), 0);
}

} // namespace

// A file of an older build kept the marks of applied events in a table with row numbers: opening it
// keys them by event id and keeps every mark, so a sale applied before is not taken from stock again.
TEST_F(StockMovements, theMarksOfAnOlderFileAreKeptWhenKeyedByEventId)
{
    // Puts back the older form of the table, an ordinary one with row numbers, in place of the one
    // the fixture's migration made.
    db().exec("DROP TABLE stock_applied_events");
    db().exec(
        "CREATE TABLE stock_applied_events (event_id TEXT PRIMARY KEY, type TEXT NOT NULL, moves TEXT)");
    addProduct(QStringLiteral("P"));
    _stock.adjust(QStringLiteral("P"), 10);
    const Event sold = saleOf({{"P", 2}}, "A-000001");
    ASSERT_EQ(_stock.applySale(sold, true, itself), 1);
    // SQLite lets a text primary key be NULL in a table with row numbers, but not in one declared
    // WITHOUT ROWID. This row therefore can't be carried over, and the migration must drop it
    // without failing.
    db().exec("INSERT INTO stock_applied_events (event_id, type) VALUES (NULL, 'sale.recorded')");

    _stock.migrate();

    const std::vector<std::vector<std::string>> marks = {
        {sold.id().toStdString(), "sale.recorded", R"({"P":[["P",1.0]]})"}};
    EXPECT_EQ(table("SELECT event_id, type, moves FROM stock_applied_events"), marks);
    SQLite::Statement form(db(), "SELECT sql FROM sqlite_schema WHERE name = 'stock_applied_events'");
    ASSERT_TRUE(form.executeStep());
    EXPECT_NE(form.getColumn(0).getString().find("WITHOUT ROWID"), std::string::npos);
    // The kept mark still stops the sale, so stock stays at 10 − 2 = 8 rather than falling to 6.
    EXPECT_EQ(_stock.applySale(sold, true, itself), 0);
    EXPECT_EQ(_stock.quantity(QStringLiteral("P")), 8);
    _stock.migrate();
    EXPECT_EQ(table("SELECT event_id, type, moves FROM stock_applied_events"), marks) << "safe to repeat";
}
