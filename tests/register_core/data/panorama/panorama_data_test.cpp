#include "data/panorama/panorama_data.h"

#include "data/database/app_database.h"
#include "data/kits/kit_service.h"
#include "support/shop_register.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

struct PanoramaDataTest : ::testing::Test, ShopRegister
{
    struct Item
    {
        const char *id, *description;
        int price;
        std::optional<int> branchPrice;
        int cost;
        bool active;
        std::optional<double> stock;
        std::optional<int> averageCost, lastCost;
    };

    void add(const Item &item)
    {
        SQLite::Database &db = reg->database().connection();
        SQLite::Statement product(db,
                                  "INSERT INTO products (id, code, description, normalized_description, "
                                  "price, branch_price, cost, active, updated_at) VALUES (?, ?, ?, '', ?, "
                                  "?, ?, ?, '2026-01-01T00:00:00.000Z')");
        product.bind(1, item.id);
        product.bind(2, std::string("c-") + item.id);
        product.bind(3, item.description);
        product.bind(4, item.price);
        if (item.branchPrice) {
            product.bind(5, *item.branchPrice);
        }
        product.bind(6, item.cost);
        product.bind(7, item.active ? 1 : 0);
        product.exec();
        if (item.stock) {
            SQLite::Statement stock(db, "INSERT INTO stock (product_id, quantity) VALUES (?, ?)");
            stock.bind(1, item.id);
            stock.bind(2, *item.stock);
            stock.exec();
        }
        if (item.averageCost || item.lastCost) {
            SQLite::Statement costs(
                db, "INSERT INTO stock_costs (product_id, average_cost, last_cost) VALUES (?, ?, ?)");
            costs.bind(1, item.id);
            if (item.averageCost) {
                costs.bind(2, *item.averageCost);
            }
            if (item.lastCost) {
                costs.bind(3, *item.lastCost);
            }
            costs.exec();
        }
    }

    void costBy(const char *method)
    {
        SQLite::Statement update(reg->database().connection(),
                                 "UPDATE inventory_settings SET costing_method = ? WHERE id = 1");
        update.bind(1, method);
        update.exec();
    }

    PanoramaData data{{reg->database(), reg->customers(), reg->suppliers()}};
};

} // namespace

// The stock on hand valued at the costing method's cost and at this branch's price: only active
// products with a positive quantity count, and a product without costs of its own is valued at
// its catalogue cost. The shop's milk has no stock.
TEST_F(PanoramaDataTest, moneyValuesTheStockOnHandAtCostAndAtTheBranchsPrice)
{
    add({"arroz", "Arroz 1 kg", 3000, std::nullopt, 2000, true, 2.5, 2100, 2200});
    add({"bolillo", "Bolillo", 500, 600, 300, true, 10, std::nullopt, std::nullopt});
    add({"azucar", "Azúcar", 0, std::nullopt, 1000, true, 3, std::nullopt, std::nullopt});
    add({"cloro", "Cloro", 4000, std::nullopt, 2500, true, 0, 2400, 2400});
    add({"vinagre", "Vinagre", 1500, std::nullopt, 900, true, -2, std::nullopt, std::nullopt});
    add({"jabon", "Jabón", 1500, std::nullopt, 900, false, 5, std::nullopt, std::nullopt});
    struct Row
    {
        const char *method;
        qint64 atCost, atPrice;
    };
    const Row rows[] = {{"average", 5250 + 3000 + 3000, 7500 + 6000},
                        {"last", 5500 + 3000 + 3000, 7500 + 6000}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.method);
        costBy(row.method);
        const PanoramaMoney money = data.money();
        EXPECT_EQ(money.inventoryAtCost, row.atCost);
        EXPECT_EQ(money.inventoryAtPrice, row.atPrice);
    }
}

// The first product in the catalogue list's order (priced ones first, then by description) whose
// stock is gone or was never counted; inactive products are not on the list.
TEST_F(PanoramaDataTest, soldOutNamesTheFirstListedProductWithoutStock)
{
    add({"agua", "Agua", 0, std::nullopt, 500, true, -1, std::nullopt, std::nullopt});
    add({"aceite", "Aceite", 0, 4200, 3000, true, std::nullopt, std::nullopt, std::nullopt});
    add({"abanico", "Abanico", 9000, std::nullopt, 5000, false, 0, std::nullopt, std::nullopt});
    add({"cloro", "Cloro", 4000, std::nullopt, 2500, true, 0, std::nullopt, std::nullopt});
    EXPECT_EQ(data.soldOut(), QStringLiteral("Aceite")) << "a branch price makes it a priced product";
    SQLite::Database &db = reg->database().connection();
    db.exec("INSERT INTO stock (product_id, quantity) VALUES ('aceite', 4)");
    EXPECT_EQ(data.soldOut(), QStringLiteral("Cloro"));
    db.exec("UPDATE stock SET quantity = 1 WHERE product_id = 'cloro'");
    db.exec("INSERT OR REPLACE INTO stock (product_id, quantity) VALUES ('p-leche', 3)");
    EXPECT_EQ(data.soldOut(), QStringLiteral("Agua")) << "unpriced products come after the priced ones";
    db.exec("UPDATE stock SET quantity = 0.5 WHERE product_id = 'agua'");
    EXPECT_EQ(data.soldOut(), std::nullopt);
}

// Only stock the shop counts runs out: a kit's sales move its components, so its own stock stays
// at nothing, and while inventory is off no product's stock is counted at all.
TEST_F(PanoramaDataTest, soldOutNamesNoKitAndNothingWhileInventoryIsOff)
{
    add({"cesta", "Canasta básica", 9000, std::nullopt, 6000, true, std::nullopt, std::nullopt,
         std::nullopt});
    add({"cloro", "Cloro", 4000, std::nullopt, 2500, true, 0, std::nullopt, std::nullopt});
    reg->kitService().save(Kit{QStringLiteral("cesta"), {{QStringLiteral("cloro"), 2}}, true});
    EXPECT_EQ(data.soldOut(), QStringLiteral("Cloro"))
        << "the kit comes first in the list but is passed over";

    BusinessSettings settings = *reg->settings().read();
    settings.inventoryEnabled = false;
    reg->settings().save(settings);
    EXPECT_EQ(data.soldOut(), std::nullopt);
}

// With inventory off nothing the dashboard reads of the stock is on the shelf: the data says so,
// whatever stock figures are left in the tables. A kit alone leaves the rest of the stock counted.
TEST_F(PanoramaDataTest, keepsStockUntilInventoryIsTurnedOff)
{
    add({"cesta", "Canasta básica", 9000, std::nullopt, 6000, true, std::nullopt, std::nullopt,
         std::nullopt});
    add({"cloro", "Cloro", 4000, std::nullopt, 2500, true, 3, std::nullopt, std::nullopt});
    reg->kitService().save(Kit{QStringLiteral("cesta"), {{QStringLiteral("cloro"), 2}}, true});
    EXPECT_TRUE(data.keepsStock());

    BusinessSettings settings = *reg->settings().read();
    settings.inventoryEnabled = false;
    reg->settings().save(settings);
    EXPECT_FALSE(data.keepsStock());

    settings.inventoryEnabled = true;
    reg->settings().save(settings);
    EXPECT_TRUE(data.keepsStock()) << "read afresh, not kept from an earlier drawing";
}
