/*
 * Checks what siProductView and siStockView make of a shop's tables. A test writes rows through
 * the helpers of SiShopHistory or by plain SQL, then has the view read at a fixed moment and zone,
 * and compares the products that come back. Nothing is kept between reads, so a test can change or
 * drop a table and read again on the same connection. The expected figures are worked out by hand
 * from the inserted rows, except in the stock view's test, where the full view serves as the
 * reference.
 */
#include "data/intelligence/si_product_view.h"

#include "data/intelligence/si_sale_payload.h"
#include "data/kits/kit_repository.h"
#include "register_core/data/intelligence/si_shop_history.h"

#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace {

using namespace std::chrono_literals;

// Goes through Timestamp so that expected moments are compared in the same type as the view's own.
SiInstant viewAt(const char *iso)
{
    return siInstantOf(Timestamp::parseIso(QString::fromLatin1(iso)));
}

// The shop's register with the view read at its clock's moment, 18:00 UTC (noon local) on
// 2026-12-15.
class SiProductViewFixture : public SiShopHistory
{
protected:
    // Takes the line as it is, without setting a product or quantity as sell() does, so that a
    // test can leave members out or give them the wrong type.
    void addSale(const char *id, const char *when, Json line)
    {
        addHistory(id, "sale.recorded", when, Json{{"lines", Json::array({std::move(line)})}});
    }
    // Reads the database anew on each call, so rows written or tables dropped since the last call
    // show in the result.
    std::vector<SiProduct> view() { return siProductView(connection(), now, zone); }
    // Reads the whole view and picks one product out of it. An id that is not there is recorded as
    // a failure and gives a default product, so the caller's later checks still run and may fail
    // as well.
    SiProduct viewOf(const std::string &id)
    {
        for (SiProduct &product : view()) {
            if (product.id == id) {
                return product;
            }
        }
        ADD_FAILURE() << "no product " << id;
        return {};
    }

    // Written out by hand and not taken from the clock in SiShopHistory: if one of them moves, the
    // other has to move with it, and so do the dates in the tests below.
    const SiInstant now = viewAt("2026-12-15T18:00:00.000Z");
    // With this offset a local day runs from 06:00 UTC to 06:00 UTC of the next day, which decides
    // when lots expire and promotions end.
    const FixedOffsetZone zone{-6h};
};

} // namespace

// Product a has a row for each source the view draws on, plus rows that must be passed over.
// Product b has almost none, which shows the values a product falls back to.
TEST_F(SiProductViewFixture, gathersEachCatalogueProductWithItsStockLotsAndReceipts)
{
    addProduct("a", 1500, 1000);
    addProduct("b", 900, 400);
    // The branch's price stands before the catalogue's: 1700 is expected for a and not 1500, while
    // b, without one, keeps its 900.
    run("UPDATE products SET branch_price = 1700, department = 'Lácteos', min_stock = 4 WHERE id = 'a'");
    run("UPDATE products SET active = 0 WHERE id = 'b'");
    run("INSERT INTO stock (product_id, quantity) VALUES ('a', 7.5)");
    // An average cost above 0 replaces the catalogue's, so a costs 1100 and not 1000. The average
    // of 0 for b counts as no cost known, and its catalogue cost of 400 stands.
    run("INSERT INTO stock_costs (product_id, average_cost) VALUES ('a', 1100), ('b', 0)");
    // Only l1 should come through: l2 has nothing remaining and l3 has no expiry date. The lot's
    // quantity is what remains, 3, and not the 5 that came in.
    run("INSERT INTO stock_lots (id, product_id, expires_at, received_at, quantity_in, remaining) VALUES"
        " ('l1', 'a', '2026-12-20', '2026-12-01T00:00:00Z', 5, 3),"
        " ('l2', 'a', '2026-12-18', '2026-12-01T00:00:00Z', 5, 0),"
        " ('l3', 'a', NULL, '2026-12-01T00:00:00Z', 5, 2)");
    // Only m1 is a receipt for the view. It is 44 days old, while m2 at 75 days is too old, m3 is
    // an adjustment, and m4 is typed as incoming but lowers the stock by 1.
    run("INSERT INTO stock_movements (id, product_id, type, quantity, delta, balance, occurred_at) VALUES"
        " ('m1', 'a', 'in', 6, 6, 6, '2026-11-01T10:00:00.000Z'),"
        " ('m2', 'a', 'in', 4, 4, 10, '2026-10-01T10:00:00.000Z'),"
        " ('m3', 'a', 'adjustment', 2, 2, 12, '2026-12-01T10:00:00.000Z'),"
        " ('m4', 'a', 'in', 1, -1, 11, '2026-12-01T10:00:00.000Z')");

    const SiProduct a = viewOf("a");
    EXPECT_EQ(a.description, "Producto a");
    EXPECT_EQ(a.department, "Lácteos");
    EXPECT_EQ(a.price, 1700);
    EXPECT_EQ(a.cost, 1100);
    EXPECT_EQ(a.stock, 7.5);
    EXPECT_EQ(a.minStock, 4.0);
    EXPECT_TRUE(a.active);
    ASSERT_EQ(a.lots.size(), 1U);
    EXPECT_EQ(a.lots[0].quantity, 3.0);
    // The lot expires when its local day begins: midnight at UTC−6 is 06:00 UTC.
    EXPECT_EQ(a.lots[0].expires, viewAt("2026-12-20T06:00:00.000Z"));
    ASSERT_EQ(a.receipts.size(), 1U);
    EXPECT_EQ(a.receipts[0].at, viewAt("2026-11-01T10:00:00.000Z"));
    EXPECT_EQ(a.receipts[0].quantity, 6.0);

    // No stock row reads as 0 and no department as an empty optional. An inactive product is still
    // listed, with its flag off.
    const SiProduct b = viewOf("b");
    EXPECT_EQ(b.price, 900);
    EXPECT_EQ(b.cost, 400);
    EXPECT_EQ(b.stock, 0.0);
    EXPECT_FALSE(b.department);
    EXPECT_FALSE(b.active);
    EXPECT_TRUE(b.lots.empty());
    EXPECT_FALSE(b.promoPrice);
}

// Each row sets up a product with the named promotions in the given order and checks which price
// the view takes and whether the engine's own promotion supplied it.
TEST_F(SiProductViewFixture, takesTheCheapestRunningPromotionFirstSeen)
{
    struct Row
    {
        const char *name;
        std::vector<const char *> promotions;
        // Empty when no promotion applies, which is not the same as a price of 0.
        std::optional<std::int64_t> promoPrice;
        bool fromSi;
    };
    // Each promotion: kind, quantity, price, end (or "-"), origin, active.
    const std::map<std::string,
                   std::tuple<const char *, double, std::int64_t, const char *, const char *, int>>
        promotions{{"single", {"from_quantity", 1, 2500, "-", "register", 1}},
                   {"bundle", {"bundle", 3, 6000, "-", "register", 1}},
                   {"equalSi", {"from_quantity", 2, 2000, "2026-12-31", "si", 1}},
                   {"cheaperSi", {"from_quantity", 2, 1800, "2026-12-31", "si", 1}},
                   {"endedCheap", {"from_quantity", 1, 500, "2026-12-14", "register", 1}},
                   {"endsToday", {"from_quantity", 1, 1900, "2026-12-15", "register", 1}},
                   {"paused", {"from_quantity", 1, 100, "-", "register", 0}},
                   {"free", {"from_quantity", 1, 0, "-", "register", 1}}};
    // Prices are compared per unit. A bundle's price covers the whole bundle, so 3 for 6000 is
    // 2000 each and beats 2500. A from_quantity price is already per unit, so 1800 from 2 units
    // stays 1800. With the view read on the 15th, an end on the 14th is past and one on the 15th
    // is not.
    const Row rows[] = {
        {"a bundle's unit price wins over a dearer one", {"single", "bundle"}, 2000, false},
        {"an equal price later does not replace the first", {"single", "bundle", "equalSi"}, 2000, false},
        {"a strictly cheaper one does", {"bundle", "cheaperSi"}, 1800, true},
        {"one that ended yesterday is ignored", {"single", "endedCheap"}, 2500, false},
        {"one that ends today still runs", {"single", "endsToday"}, 1900, false},
        {"paused and free ones are ignored", {"paused", "free"}, std::nullopt, false},
    };
    // Each row gets a product of its own, p1, p2 and so on, so that the promotions of earlier
    // rows, which stay in the table, cannot affect its price.
    int product = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string id = "p" + std::to_string(++product);
        addProduct(id.c_str(), 3000, 100);
        int order = 0;
        // The ids rise in the order of the row, p2-1 before p2-2, and the update times are all the
        // same. Insertion order and id order therefore agree on which promotion is seen first,
        // which the equal-price row depends on.
        for (const char *name : row.promotions) {
            const auto &[kind, quantity, price, endsAt, origin, active] = promotions.at(name);
            const std::string promotionId = id + "-" + std::to_string(++order);
            // The dash is compared as text, not as a pointer, and becomes null, which addPromotion
            // stores as an open end.
            addPromotion({promotionId.c_str(), id.c_str(), kind, quantity, price,
                          std::string(endsAt) == "-" ? nullptr : endsAt, origin, active});
        }
        const SiProduct viewed = viewOf(id);
        EXPECT_EQ(viewed.promoPrice, row.promoPrice);
        EXPECT_EQ(viewed.promoFromSi, row.fromSi);
    }
}

// Each row records a single sale and checks the loss and the units the view counts for its
// product. The products differ in what may excuse a low price: plain has nothing, noCost has no
// catalogue cost, dated has a lot with an expiry date, and siPromo has a promotion of the engine.
TEST_F(SiProductViewFixture, countsTheLossOfLinesSoldBelowCostInTheLast28DaysButNotOfVoidedSales)
{
    addProduct("plain", 900, 1000);
    addProduct("noCost", 900, 0);
    addProduct("dated", 900, 1000);
    addProduct("siPromo", 900, 1000);
    // The lot is used up and its date has passed before the sales below, yet it still marks the
    // product as dated stock for them.
    run("INSERT INTO stock_lots (id, product_id, expires_at, received_at, quantity_in, remaining) VALUES"
        " ('l1', 'dated', '2026-12-01', '2026-11-01T00:00:00Z', 5, 0)");
    // Paused, with the origin left at its default of si. It still excuses sales made before its
    // end, so the view has to look at past promotions and not only at those running now.
    addPromotion({.id = "s1", .productId = "siPromo", .price = 800, .endsAt = "2026-12-10", .active = 0});

    struct Row
    {
        const char *name;
        const char *productId;
        const char *when;
        Json line;
        std::int64_t loss;
        double units;
        bool voided = false;
    };
    // The loss is the cost of the units less what the line brought in after its discount. For 3
    // units at 1100 with 750 off, that is 3000 - (3300 - 750) = 450. With a cost of 1000.4, 1.5
    // units at 700 give 450 and not 451. The window reaches back to 17 November, so a sale on the
    // 16th is outside it. The siPromo promotion ends with the local 10th, at 06:00 UTC on the
    // 11th: 05:30 falls under it and 06:30 does not.
    const Row rows[] = {
        {"2 units at 900 under a cost of 1000",
         "plain",
         "2026-12-14T12:00:00.000Z",
         {{"quantity", 2}, {"unitPrice", 900}, {"discount", 0}},
         200,
         2},
        {"a discount brings the price below cost",
         "plain",
         "2026-12-14T12:00:00.000Z",
         {{"quantity", 3}, {"unitPrice", 1100}, {"discount", 750}},
         450,
         3},
        {"at cost is no loss",
         "plain",
         "2026-12-14T12:00:00.000Z",
         {{"quantity", 1}, {"unitPrice", 1000}},
         0,
         0},
        {"a voided sale is no sale",
         "plain",
         "2026-12-14T12:00:00.000Z",
         {{"quantity", 5}, {"unitPrice", 100}},
         0,
         0,
         true},
        {"older than 28 days",
         "plain",
         "2026-11-16T12:00:00.000Z",
         {{"quantity", 5}, {"unitPrice", 100}},
         0,
         0},
        {"no quantity sells nothing", "plain", "2026-12-14T12:00:00.000Z", {{"unitPrice", 100}}, 0, 0},
        {"a catalogue cost of 0 takes the line's cost",
         "noCost",
         "2026-12-14T12:00:00.000Z",
         {{"quantity", 1.5}, {"unitPrice", 700}, {"unitCost", 1000.4}},
         450,
         1.5},
        {"without any cost the line is skipped",
         "noCost",
         "2026-12-14T12:00:00.000Z",
         {{"quantity", 1}, {"unitPrice", 700}, {"unitCost", 0}},
         0,
         0},
        {"a price that is not a number counts 0",
         "plain",
         "2026-12-14T12:00:00.000Z",
         {{"quantity", 1}, {"unitPrice", "900"}},
         1000,
         1},
        {"clearing dated stock by promotion",
         "dated",
         "2026-12-14T12:00:00.000Z",
         {{"quantity", 2}, {"unitPrice", 900}, {"promotion", "2x"}},
         0,
         0},
        {"a promotion left empty still marks the line",
         "dated",
         "2026-12-14T12:00:00.000Z",
         {{"quantity", 2}, {"unitPrice", 900}, {"promotion", nullptr}},
         0,
         0},
        {"dated stock sold below cost without promotion",
         "dated",
         "2026-12-14T12:00:00.000Z",
         {{"quantity", 2}, {"unitPrice", 900}},
         200,
         2},
        // 23:30 local on the promotion's last day is still under it.
        {"under the engine's promotion",
         "siPromo",
         "2026-12-11T05:30:00.000Z",
         {{"quantity", 1}, {"unitPrice", 800}, {"promotion", "si"}},
         0,
         0},
        {"after the engine's promotion ended",
         "siPromo",
         "2026-12-11T06:30:00.000Z",
         {{"quantity", 1}, {"unitPrice", 800}, {"promotion", "si"}},
         200,
         1},
    };
    int sale = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The view adds up a product's sales, so a sale left over from an earlier row would add
        // its loss to this one. Products, lots and promotions stay.
        run("DELETE FROM si_history");
        // A copy, because the rows are const and the product has to be added to the line.
        Json line = row.line;
        line["productId"] = row.productId;
        const std::string id = "s" + std::to_string(++sale);
        addSale(id.c_str(), row.when, line);
        if (row.voided) {
            // The void is an event of its own that names the sale by its id. It leaves the sale's
            // row in the history, so the view has to match the two.
            addHistory("v", "sale.voided", "2026-12-14T13:00:00.000Z", Json{{"saleEventId", id}});
        }
        const SiProduct viewed = viewOf(row.productId);
        EXPECT_EQ(viewed.lossBelowCost28, row.loss);
        // Units count only for lines that lose money: the unit sold at cost adds 0 here, not 1.
        EXPECT_DOUBLE_EQ(viewed.unitsBelowCost28, row.units);
    }
}

// Every line of a sale is weighed, whatever stands before it: lines at a profit, lines that are not
// maps or name no product.
TEST_F(SiProductViewFixture, countsALossBelowCostFoundAnywhereAmongASalesLines)
{
    // Both products cost 1000, so only the line at 800 loses money: 2 units at 200 each make the
    // 400 expected below. It stands fourth, after a line at a profit, a bare text and a numeric
    // product id, and another profitable line follows it.
    addProduct("plain", 900, 1000);
    addProduct("other", 1500, 1000);
    addHistory(
        "s1", "sale.recorded", "2026-12-14T12:00:00.000Z",
        Json{{"lines", Json::array({Json{{"productId", "other"}, {"quantity", 4}, {"unitPrice", 1500}},
                                    "texto", Json{{"productId", 7}, {"quantity", 1}},
                                    Json{{"productId", "plain"}, {"quantity", 2}, {"unitPrice", 800}},
                                    Json{{"productId", "other"}, {"quantity", 1}, {"unitPrice", 1600}}})}});

    EXPECT_EQ(viewOf("plain").lossBelowCost28, 400);
    EXPECT_DOUBLE_EQ(viewOf("plain").unitsBelowCost28, 2);
    // The lines of this product earn 500 and 600 a unit. A profit counts as no loss, not as a
    // negative one.
    EXPECT_EQ(viewOf("other").lossBelowCost28, 0);
}

// Product a is delivered three times, at 900, 1000 and 1100, so the oldest cost must drop out.
// Product b has one usable cost, which leaves its previous one empty.
TEST_F(SiProductViewFixture, keepsTheTwoNewestSupplierCosts)
{
    addProduct("a", 1500, 1000);
    addProduct("b", 1500, 1000);
    // Wraps the given lines in a delivery's payload. The supplier is the same throughout, since
    // the checks concern only costs per product.
    const auto delivery = [](Json lines) { return Json{{"supplierId", "s"}, {"lines", std::move(lines)}}; };
    addHistory("d1", "supplier.delivery", "2026-12-01T10:00:00.000Z",
               delivery({{{"productId", "a"}, {"quantity", 5}, {"unitCost", 900}}}));
    addHistory("d2", "supplier.delivery", "2026-12-05T10:00:00.000Z",
               delivery({{{"productId", "a"}, {"quantity", 5}, {"unitCost", 1000}},
                         {{"productId", "b"}, {"quantity", 5}, {"unitCost", 700}}}));
    // The newest delivery of b costs 0, which is no cost: it must neither become the last cost nor
    // push the 700 into the previous one.
    addHistory("d3", "supplier.delivery", "2026-12-09T10:00:00.000Z",
               delivery({{{"productId", "a"}, {"quantity", 5}, {"unitCost", 1100}},
                         {{"productId", "b"}, {"quantity", 5}, {"unitCost", 0}}}));
    // Valid JSON, but a text and not an object. As the newest delivery it is met along with the
    // others and must not disturb the costs they give.
    addHistory("d4", "supplier.delivery", "2026-12-10T10:00:00.000Z", Json("not a delivery"));

    const SiProduct a = viewOf("a");
    EXPECT_EQ(a.lastCost, 1100);
    EXPECT_EQ(a.previousCost, 1000);
    const SiProduct b = viewOf("b");
    EXPECT_EQ(b.lastCost, 700);
    EXPECT_FALSE(b.previousCost);
}

// The view has to manage with the products table when these four others are not there, giving
// defaults instead of failing.
TEST_F(SiProductViewFixture, readsTheCatalogueWhenTheStockCostAndPromotionTablesAreMissing)
{
    addProduct("a", 1500, 1000);
    // The tables are filled before they are dropped, with figures unlike the defaults: a cost of
    // 1100 or a stock of 3 would show that the view still got them from somewhere.
    run("INSERT INTO stock (product_id, quantity) VALUES ('a', 3)");
    run("INSERT INTO stock_costs (product_id, average_cost) VALUES ('a', 1100)");
    addPromotion({.id = "p1", .productId = "a", .price = 1200, .origin = "register"});
    run("DROP TABLE stock_costs");
    run("DROP TABLE stock");
    run("DROP TABLE stock_lots");
    run("DROP TABLE promotions");
    const std::vector<SiProduct> products = view();
    ASSERT_EQ(products.size(), 1U);
    // Without average costs the catalogue's own 1000 stands.
    EXPECT_EQ(products[0].cost, 1000);
    EXPECT_EQ(products[0].stock, 0.0);
    EXPECT_TRUE(products[0].lots.empty());
    EXPECT_FALSE(products[0].promoPrice);
}

// The lighter view holds the same catalogue figures, stock, lots and receipts as the full one, with or
// without the optional tables, and nothing of what a month of sales or deliveries would tell.
TEST_F(SiProductViewFixture, readsTheStockViewAsTheFullViewWithoutPromotionsLossesOrSupplierCosts)
{
    // A failed ASSERT leaves only this lambda, so the loops never index past the shorter list, and
    // the caller goes on to the next product.
    const auto sameFigures = [](const SiProduct &light, const SiProduct &full) {
        EXPECT_EQ(light.id, full.id);
        EXPECT_EQ(light.description, full.description);
        EXPECT_EQ(light.department, full.department);
        EXPECT_EQ(light.price, full.price);
        EXPECT_EQ(light.cost, full.cost);
        EXPECT_EQ(light.stock, full.stock);
        EXPECT_EQ(light.minStock, full.minStock);
        EXPECT_EQ(light.active, full.active);
        ASSERT_EQ(light.lots.size(), full.lots.size());
        for (std::size_t index = 0; index < light.lots.size(); ++index) {
            EXPECT_EQ(light.lots[index].quantity, full.lots[index].quantity);
            EXPECT_EQ(light.lots[index].expires, full.lots[index].expires);
        }
        ASSERT_EQ(light.receipts.size(), full.receipts.size());
        for (std::size_t index = 0; index < light.receipts.size(); ++index) {
            EXPECT_EQ(light.receipts[index].at, full.receipts[index].at);
            EXPECT_EQ(light.receipts[index].quantity, full.receipts[index].quantity);
        }
        // The lighter view must leave these fields at their defaults, even though product a has a
        // promotion, a loss and a supplier cost on record.
        EXPECT_FALSE(light.promoPrice);
        EXPECT_EQ(light.lossBelowCost28, 0);
        EXPECT_EQ(light.unitsBelowCost28, 0.0);
        EXPECT_FALSE(light.lastCost);
        EXPECT_FALSE(light.previousCost);
    };
    addProduct("a", 1500, 1000);
    addProduct("b", 900, 400);
    addProduct("c", 700, 0);
    run("UPDATE products SET branch_price = 1700, department = 'Lácteos', min_stock = 4 WHERE id = 'a'");
    run("UPDATE products SET active = 0 WHERE id = 'b'");
    // The stock of c is below zero and b has no row, so the two views have to agree on both cases
    // as well.
    run("INSERT INTO stock (product_id, quantity) VALUES ('a', 7.5), ('c', -2)");
    run("INSERT INTO stock_costs (product_id, average_cost) VALUES ('a', 1100), ('b', 0)");
    // One expiry is a full timestamp and the others plain dates, and l3 belongs to an inactive
    // product.
    run("INSERT INTO stock_lots (id, product_id, expires_at, received_at, quantity_in, remaining) VALUES"
        " ('l1', 'a', '2026-12-20', '2026-12-01T00:00:00Z', 5, 3),"
        " ('l2', 'a', '2026-12-18T15:00:00.000Z', '2026-12-01T00:00:00Z', 5, 1),"
        " ('l3', 'b', '2026-12-19', '2026-12-01T00:00:00Z', 5, 2)");
    run("INSERT INTO stock_movements (id, product_id, type, quantity, delta, balance, occurred_at) VALUES"
        " ('m1', 'a', 'in', 6, 6, 6, '2026-11-01T10:00:00.000Z'),"
        " ('m2', 'c', 'in', 4, 4, 4, '2026-12-10T10:00:00.000Z'),"
        " ('m3', 'a', 'in', 2, 2, 8, '2026-12-11T10:00:00.000Z')");
    addPromotion({.id = "p1", .productId = "a", .price = 1200, .origin = "register"});
    // Sold under cost on purpose, 800 against an average of 1100, so that the full view has a loss
    // to report that the lighter one must not.
    sell("a", 2, "2026-12-14T12:00:00.000Z", {{"unitPrice", 800}});
    addHistory("d1", "supplier.delivery", "2026-12-05T10:00:00.000Z",
               Json{{"lines", Json::array({Json{{"productId", "a"}, {"quantity", 5}, {"unitCost", 900}}})}});

    struct Row
    {
        const char *name;
        const char *dropped;
    };
    // Each row drops one more table.
    const Row rows[] = {{"every table", nullptr},
                        {"without stock costs", "DROP TABLE stock_costs"},
                        {"nor lots", "DROP TABLE stock_lots"},
                        {"nor stock", "DROP TABLE stock"}};
    // The drops add up, because all rows work on the same database. The promotions table is never
    // dropped, which the checks after the loop need.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.dropped != nullptr) {
            run(row.dropped);
        }
        const std::vector<SiProduct> full = view();
        const std::vector<SiProduct> light = siStockView(connection(), now, zone);
        // A fixed count keeps two empty views from passing as equal.
        ASSERT_EQ(light.size(), 3U);
        ASSERT_EQ(light.size(), full.size());
        // Products are paired by position, so both views must list them in the same order. The id
        // check reports it if they do not.
        for (std::size_t index = 0; index < light.size(); ++index) {
            SCOPED_TRACE(light[index].id);
            sameFigures(light[index], full[index]);
        }
    }
    // The full view did read what the lighter one leaves out.
    EXPECT_EQ(viewOf("a").promoPrice, 1200);
    // The average costs are gone by now, so the loss is reckoned from the catalogue's 1000: 2
    // units at 200 each. The check asks only that there is one.
    EXPECT_GT(viewOf("a").lossBelowCost28, 0);
    EXPECT_EQ(viewOf("a").lastCost, 900);
}

// A kit's sales move its components, and with inventory off no sale moves stock: their stock is no
// count of the shelf. Before the business has confirmed its modules the stock stands as read. Each
// product also carries the unit it is sold in.
TEST_F(SiProductViewFixture, marksTheStockNobodyCountsAndReadsEachProductsUnit)
{
    // One ordinary product, one that becomes an active kit and one whose kit is switched off.
    addProduct("queso", 18000, 12000);
    addProduct("canasta", 9000, 6000);
    addProduct("viejo", 5000, 3000);
    run("UPDATE products SET unit = 'kg' WHERE id = 'queso'");
    // Has to come before the insert below, which writes to the kits table.
    KitRepository(connection()).migrate();
    // An inactive kit no longer passes its sales on to components, so the stock of viejo counts
    // like that of an ordinary product.
    run("INSERT INTO kits (product_id, active, updated_at) VALUES ('canasta', 1, '2026-01-01T00:00:00Z'),"
        " ('viejo', 0, '2026-01-01T00:00:00Z')");
    // Gathers the flag of each product into a map, so one comparison covers them all, whatever
    // their order, and a missing or extra product fails too.
    const auto keptOf = [this] {
        std::map<std::string, bool> kept;
        for (const SiProduct &product : view()) {
            kept[product.id] = product.stockKept;
        }
        return kept;
    };
    using Kept = std::map<std::string, bool>;
    EXPECT_EQ(keptOf(), (Kept{{"canasta", false}, {"queso", true}, {"viejo", true}})) << "no settings yet";
    EXPECT_EQ(viewOf("queso").unit, "kg");
    // No unit was given when the product was added, so this is the default.
    EXPECT_EQ(viewOf("canasta").unit, "unit");

    // Replaces the row if one with this id is already there. Confirming with inventory on changes
    // nothing: only the kit is left uncounted.
    run("INSERT OR REPLACE INTO business_settings (id, inventory_enabled, modules_confirmed) VALUES (1, 1, "
        "1)");
    EXPECT_EQ(keptOf(), (Kept{{"canasta", false}, {"queso", true}, {"viejo", true}}));
    // The modules stay confirmed, so the switch now takes effect and no product's stock is kept,
    // ordinary ones included.
    run("UPDATE business_settings SET inventory_enabled = 0");
    EXPECT_EQ(keptOf(), (Kept{{"canasta", false}, {"queso", false}, {"viejo", false}}));
    // With inventory off the flag is false for all products, so the first one is enough to show
    // that the lighter view carries it too.
    EXPECT_FALSE(siStockView(connection(), now, zone).front().stockKept);
}
