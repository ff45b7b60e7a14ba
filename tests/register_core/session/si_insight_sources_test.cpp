#include "session/si_insight_sources.h"

#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_actions.h"
#include "data/kits/kit_service.h"
#include "domain/base/json.h"
#include "domain/events/sale_reversal_events.h"
#include "session/register_groups.h"
#include "support/local_zone.h"
#include "support/shop_register.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string_view>

namespace {

// A small shop on its register's real sources: beans priced below cost and rice that sold two a day
// for eight weeks and is nearly gone.
struct ShopFindings : ::testing::Test
{
    ShopFindings()
    {
        shop.reg->siInsightSources() = siInsightSourcesOf(*shop.reg);
        add("p-frijol", "Frijol", 900, 1000);
        add("p-arroz", "Arroz", 3000, 2000);
        connection().exec("INSERT INTO stock (product_id, quantity) VALUES ('p-frijol', 40), ('p-arroz', 3)");
        shop.reg->intelligence();
        for (int day = 1; day <= 56; ++day) {
            sell("venta-" + std::to_string(day), day, "p-arroz", 2.0);
        }
    }

    void sell(const std::string &id, int daysAgo, const char *productId, double quantity,
              qint64 unitPrice = 3000)
    {
        SQLite::Statement insert(
            connection(), "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload)"
                          " VALUES (?, 'sale.recorded', 'r1', 'u1', ?, ?)");
        insert.bind(1, id);
        insert.bind(2, shop.clock.now().plusDays(-daysAgo).toIso().toStdString());
        insert.bind(3, Json{{"lines", Json::array({Json{{"productId", productId},
                                                        {"quantity", quantity},
                                                        {"unitPrice", unitPrice}}})}}
                           .dump());
        insert.exec();
    }

    void add(const char *id, const char *description, qint64 price, qint64 cost,
             const char *department = "Abarrotes")
    {
        ProductDraft draft;
        draft.id = QString::fromLatin1(id);
        draft.code = QString::fromLatin1(id).mid(2);
        draft.description = QString::fromUtf8(description);
        draft.department = QString::fromUtf8(department);
        draft.price = price;
        draft.cost = cost;
        shop.addProduct(draft);
    }

    SQLite::Database &connection() { return shop.reg->database().connection(); }
    SiSuggestionList pending()
    {
        return SiActions(siActionStoresOf(*shop.reg), SiRights::decide)
            .pending(shop.clock.now().toDateTime().toLocalTime());
    }
    const SiSuggestion *find(const SiSuggestionList &list, InsightKind kind)
    {
        for (const SiSuggestion &suggestion : list) {
            if (suggestion.insight.kind == kind) {
                return &suggestion;
            }
        }
        ADD_FAILURE() << "no finding of kind " << nameOf(kind);
        return nullptr;
    }

    LocalZone zone{"America/Mexico_City"};
    ShopRegister shop;
};

} // namespace

TEST_F(ShopFindings, theEngineNamesTheProductSoldBelowCostAndTheOrderDueToday)
{
    const SiSuggestionList list = pending();

    const SiSuggestion *belowCost = find(list, InsightKind::belowCost);
    ASSERT_NE(belowCost, nullptr);
    EXPECT_EQ(belowCost->kind, SiSuggestionKind::reprice);
    EXPECT_EQ(belowCost->insight.productId, "p-frijol");
    EXPECT_EQ(belowCost->insight.title, "Pierdes dinero con Frijol");
    EXPECT_EQ(belowCost->insight.detail, "su precio ($9.00 MXN) está debajo de su costo ($10.00 MXN). Con "
                                         "$11.00 MXN deja su margen mínimo.");
    EXPECT_EQ(belowCost->insight.price, 1100);
    // Unsold beans count one unit a week: 3 × 100.
    EXPECT_EQ(belowCost->insight.impact, 300);
    EXPECT_EQ(belowCost->insight.certainty, 0.99);

    // Three bags last a day and a half: two days' takings at the demand model's 1.935 a day.
    const SiSuggestion *reorder = find(list, InsightKind::reorder);
    ASSERT_NE(reorder, nullptr);
    EXPECT_EQ(reorder->kind, SiSuggestionKind::reorder);
    EXPECT_EQ(reorder->insight.productId, "p-arroz");
    EXPECT_EQ(reorder->insight.title, "Pide 45 pzas de Arroz hoy");
    EXPECT_EQ(reorder->insight.detail, "Se acaba en 1.5 días al ritmo de venta.");
    EXPECT_EQ(reorder->insight.impact, 11610);
    ASSERT_TRUE(reorder->insight.reorder.has_value());
    EXPECT_EQ(reorder->insight.reorder->quantity, 45.0);
    EXPECT_EQ(reorder->insight.reorder->daysUntilOrder, 0);
}

TEST_F(ShopFindings, aSourceThatFailsLeavesTheOthersFindings)
{
    SiInsight notice;
    notice.kind = InsightKind::peakHour;
    notice.productId = "hora";
    notice.title = "Aviso";
    notice.impact = 100;
    shop.reg->siInsightSources().emplace_back([&notice](const SiGathering &) { return std::vector{notice}; });
    // The catalogue view and every detector that reads sales lose their table.
    connection().exec("DROP TABLE si_history");

    SiSuggestionList list;
    EXPECT_NO_THROW(list = pending());
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].insight.title, "Aviso");
}

// The zone's prices reach the pending list through the network source, except for a product whose
// price the engine already moves (the beans sold below cost).
TEST_F(ShopFindings, theZonesPricesComeThroughTheNetworkLeavingTheEnginesRepricesAlone)
{
    const Json band{{"median", 4000}, {"p25", 3601}, {"p75", 4400}, {"stores", 7}};
    shop.reg->intelligence().saveZone(
        Json{{"place", "Centro"}, {"prices", {{"p-arroz", band}, {"p-frijol", band}}}});

    const SiSuggestionList list = pending();
    const SiSuggestion *zonePrice = find(list, InsightKind::zonePrice);
    ASSERT_NE(zonePrice, nullptr);
    EXPECT_EQ(zonePrice->insight.productId, "p-arroz");
    EXPECT_EQ(zonePrice->insight.title, "Arroz está abajo del precio de tu zona");
    for (const SiSuggestion &suggestion : list) {
        EXPECT_FALSE(suggestion.insight.kind == InsightKind::zonePrice
                     && suggestion.insight.productId == "p-frijol")
            << "the engine already reprices the beans";
    }
    EXPECT_NE(find(list, InsightKind::belowCost), nullptr) << "the engine's own findings stay";
}

namespace {

// What tells two pending lists apart: their order, keys, titles and priorities.
std::vector<std::string> shapeOf(const SiSuggestionList &list)
{
    std::vector<std::string> shape;
    for (const SiSuggestion &suggestion : list) {
        shape.push_back(suggestion.key.toStdString() + " " + suggestion.insight.title + " "
                        + std::to_string(suggestion.priority));
    }
    return shape;
}

} // namespace

// The after-pull steps gather one source at a time and let the screens run between two: a whole
// gathering made meanwhile must not disturb what the sources hand on (the engine's reprices keep the
// zone's price off the beans), and the kept list is the one a gathering at once makes.
TEST_F(ShopFindings, aGatheringInSlicesKeepsTheListAGatheringAtOnceMakes)
{
    const Json band{{"median", 4000}, {"p25", 3601}, {"p75", 4400}, {"stores", 7}};
    shop.reg->intelligence().saveZone(
        Json{{"place", "Centro"}, {"prices", {{"p-arroz", band}, {"p-frijol", band}}}});
    const QDateTime now = shop.clock.now().toDateTime().toLocalTime();
    SiActions actions(siActionStoresOf(*shop.reg), SiRights::decide);
    const std::vector<std::string> whole = shapeOf(actions.pending(now));
    ASSERT_NE(find(actions.pending(now), InsightKind::zonePrice), nullptr);

    SiPendingGathering gathering = actions.beginGathering(now);
    int slices = 1;
    while (actions.gatherNext(gathering)) {
        ++slices;
        EXPECT_EQ(shapeOf(actions.pending(now)), whole) << "a whole gathering between slices " << slices;
    }
    EXPECT_EQ(slices, static_cast<int>(shop.reg->siInsightSources().size()));
    EXPECT_FALSE(actions.pendingHolds(now));
    actions.keepGathered(std::move(gathering));

    EXPECT_TRUE(actions.pendingHolds(now));
    EXPECT_EQ(shapeOf(*actions.pendingCached(now)), whole);
}

// Ice pops sold 2 a day for eighty days and 5 on every tenth, hot, one; tomorrow is hot. The weather's
// part reads a year of the history and comes in several slices of its source, each followed by a
// whole gathering: the kept list, its order included, is the one a gathering at once makes.
TEST_F(ShopFindings, theWeathersOrdersGatheredInSlicesAreTheOnesGatheredAtOnce)
{
    add("p-paleta", "Paleta de hielo", 1500, 800);
    connection().exec("INSERT INTO stock (product_id, quantity) VALUES ('p-paleta', 1)");
    const QDate today = shop.clock.now().toDateTime().toLocalTime().date();
    Json weather = Json::array();
    for (int day = 1; day <= 80; ++day) {
        const bool hot = day >= 15 && day % 10 == 5;
        sell("paleta-" + std::to_string(day), day, "p-paleta", hot ? 5.0 : 2.0);
        weather.push_back({{"day", today.addDays(-day).toString(Qt::ISODate).toStdString()},
                           {"tmax", hot ? 35.0 : 30.0},
                           {"rainMm", 0},
                           {"forecast", false}});
    }
    weather.push_back({{"day", today.addDays(1).toString(Qt::ISODate).toStdString()},
                       {"tmax", 36.0},
                       {"rainMm", 0},
                       {"forecast", true}});
    shop.reg->intelligence().saveZone(Json{{"place", "Centro"}, {"weather", weather}});
    const QDateTime now = shop.clock.now().toDateTime().toLocalTime();
    SiActions actions(siActionStoresOf(*shop.reg), SiRights::decide);
    const SiSuggestionList atOnce = actions.pending(now);
    const SiSuggestion *order = find(atOnce, InsightKind::weatherDemand);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->insight.productId, "p-paleta");
    EXPECT_THAT(order->insight.title, ::testing::StartsWith("Viene calor: pide "));
    const std::vector<std::string> whole = shapeOf(atOnce);

    SiPendingGathering gathering = actions.beginGathering(now);
    std::size_t slices = 1;
    while (actions.gatherNext(gathering)) {
        ++slices;
        EXPECT_EQ(shapeOf(actions.pending(now)), whole) << "a whole gathering between slices " << slices;
    }
    EXPECT_GT(slices, shop.reg->siInsightSources().size() + 2) << "the weather's part in several slices";
    actions.keepGathered(std::move(gathering));
    EXPECT_EQ(shapeOf(*actions.pendingCached(now)), whole);
}

TEST_F(ShopFindings, anEventRecordedWhileGatheringInSlicesExpiresTheKeptList)
{
    const QDateTime now = shop.clock.now().toDateTime().toLocalTime();
    SiActions actions(siActionStoresOf(*shop.reg), SiRights::decide);
    SiPendingGathering gathering = actions.beginGathering(now);
    actions.gatherNext(gathering);
    add("p-sal", "Sal", 1200, 800);
    while (actions.gatherNext(gathering)) {
    }
    actions.keepGathered(std::move(gathering));

    EXPECT_FALSE(actions.pendingHolds(now));
}

// A shop's first day: rice sold once (and refunded, which takes nothing back from what sold) and sold
// once more and voided. One day of one sale gives the engine no forecast, so its order is a starting
// point it says it is unsure of, not a proposal at the certainty of a long history.
TEST(FirstDayFindings, anOrderFromOneSaleSaysTheHistoryIsShortAndIsHalfSure)
{
    ShopRegister shop;
    shop.reg->siInsightSources() = siInsightSourcesOf(*shop.reg);
    ProductDraft rice;
    rice.id = QStringLiteral("p-arroz");
    rice.code = QStringLiteral("7503");
    rice.description = QStringLiteral("Arroz");
    rice.department = QStringLiteral("Abarrotes");
    rice.price = 3000;
    rice.cost = 2000;
    rice.minStock = 13;
    shop.addProduct(rice);
    const Json line{{"productId", "p-arroz"}, {"quantity", 1.0}, {"unitPrice", 3000}};
    const Json sale{{"total", 3000}, {"lines", Json::array({line})}};
    const Event refunded = shop.reg->recorder()(EventType::saleRecorded, sale, {});
    shop.reg->recorder()(EventType::saleRefunded,
                         SaleRefunded{.saleEventId = refunded.id(),
                                      .lines = {{QStringLiteral("p-arroz"), 1.0, 3000}},
                                      .reason = QStringLiteral("No lo quiso"),
                                      .cashAmount = 3000}
                             .toJson(),
                         {});
    const Event voided = shop.reg->recorder()(EventType::saleRecorded, sale, {});
    shop.reg->recorder()(
        EventType::saleVoided,
        SaleVoided{voided.id(), QStringLiteral("u"), QStringLiteral("Ana"), QStringLiteral("Se equivocó")}
            .toJson(),
        {});

    const SiSuggestionList list = SiActions(siActionStoresOf(*shop.reg), SiRights::decide)
                                      .pending(shop.clock.now().toDateTime().toLocalTime());
    const auto order = std::find_if(list.begin(), list.end(), [](const SiSuggestion &suggestion) {
        return suggestion.kind == SiSuggestionKind::reorder;
    });
    ASSERT_NE(order, list.end());
    EXPECT_EQ(order->insight.productId, "p-arroz");
    ASSERT_TRUE(order->insight.reorder.has_value());
    EXPECT_FALSE(order->insight.reorder->certainty.has_value());
    EXPECT_EQ(order->insight.certainty, 0.5);
    EXPECT_THAT(order->insight.detail, ::testing::HasSubstr("Aún hay poca venta para pronosticarlo"));
}

// A fresh shop sells milk (opening stock 1) three times in its first afternoon: the order is the
// milk's ten days of shelf life at three a day plus the two sold beyond the count, 32. From the
// next day on the engine has a forecast, fitted on that one afternoon, and orders at its service
// level; a week of the product's sales has still not been seen, so it is as unsure as before.
TEST(FirstDayFindings, anOrderFromLessThanAWeekOfSalesSaysTheHistoryIsShortEvenWithAForecast)
{
    ShopRegister shop;
    shop.reg->siInsightSources() = siInsightSourcesOf(*shop.reg);
    const Json line{{"productId", "p-leche"}, {"quantity", 1.0}, {"unitPrice", 2500}};
    for (int sold = 1; sold <= 3; ++sold) {
        shop.clock.advanceSeconds(1800);
        shop.reg->recorder()(EventType::saleRecorded, Json{{"total", 2500}, {"lines", Json::array({line})}},
                             {});
    }
    shop.reg->database().connection().exec(
        "INSERT OR REPLACE INTO stock (product_id, quantity) VALUES ('p-leche', -2)");
    struct Row
    {
        const char *name;
        qint64 daysLater;
        bool withForecast;
        double certainty;
    };
    // A week on, the forecast's perishable service level stands as the certainty.
    for (const Row &row : {Row{"the same afternoon", 0, false, 0.5}, Row{"the next day", 1, true, 0.5},
                           Row{"six days later", 6, true, 0.5}, Row{"eight days later", 8, true, 0.9}}) {
        SCOPED_TRACE(row.name);
        const QDateTime at = shop.clock.now().plusDays(row.daysLater).toDateTime().toLocalTime();
        const SiSuggestionList list = SiActions(siActionStoresOf(*shop.reg), SiRights::decide).pending(at);
        const auto order = std::find_if(list.begin(), list.end(), [](const SiSuggestion &suggestion) {
            return suggestion.insight.productId == "p-leche" && suggestion.insight.reorder;
        });
        ASSERT_NE(order, list.end());
        if (row.daysLater == 0) {
            EXPECT_EQ(order->insight.reorder->quantity, 32.0);
        }
        EXPECT_EQ(order->insight.reorder->certainty.has_value(), row.withForecast);
        EXPECT_EQ(order->insight.certainty, row.certainty);
        EXPECT_EQ(order->insight.detail.find("Aún hay poca venta para pronosticarlo") != std::string::npos,
                  row.certainty == 0.5);
    }
}

namespace {

// The shop's shelf after eight weeks of selling two a day of nearly everything: rice nearly gone (3),
// sugar counted below zero (-3), salt gone (0), oil about to go (2), cheese sold by the kilo
// (0.5 kg a day, 1 kg left), yogurt in two lots (24 expiring in 4 days, 30 in 12), coffee plenty
// (100), soap that stopped selling 55 days ago (15 on the shelf) and a pantry kit made of coffee,
// whose own stock nobody counts. Beside them: piloncillo and biscuits that leave only inside a
// basket kit (one a day until 10 days ago, 5 of each left), custard whose last unit sits in a lot expired 3
// days ago, sour cream with such a lot ahead of 20 expiring in 2 days, an almond drink with 7 of its 30
// expiring in 3 days (one more than sells by then; its cost leaves no room for a markdown) and ham with 6.001
// kg left of 3 kg a day.
struct ShelfAdvice : ShopFindings
{
    struct Shelf
    {
        const char *id, *description;
        qint64 price, cost;
        const char *department;
    };
    static constexpr Shelf shelf[] = {{"p-azucar", "Azúcar", 2500, 1800, "Abarrotes"},
                                      {"p-sal", "Sal", 1200, 800, "Abarrotes"},
                                      {"p-aceite", "Aceite", 4200, 3000, "Abarrotes"},
                                      {"p-yogur", "Yogur", 2500, 1500, "Lacteos"},
                                      {"p-cafe", "Café", 9000, 6000, "Abarrotes"},
                                      {"p-jabon", "Jabón", 1500, 1000, "Limpieza"},
                                      {"p-despensa", "Despensa", 12000, 8000, "Abarrotes"},
                                      {"p-natilla", "Natilla", 2200, 1400, "Lacteos"},
                                      {"p-crema", "Crema ácida", 3000, 2000, "Lacteos"},
                                      {"p-almendra", "Bebida de almendra 1 l", 2000, 1960, "Lacteos"}};

    ShelfAdvice()
    {
        for (const Shelf &item : shelf) {
            add(item.id, item.description, item.price, item.cost, item.department);
        }
        ProductDraft cheese;
        cheese.id = QStringLiteral("p-queso");
        cheese.code = QStringLiteral("queso");
        cheese.description = QStringLiteral("Queso Oaxaca");
        cheese.department = QStringLiteral("Abarrotes");
        cheese.unit = QStringLiteral("kg");
        cheese.price = 18000;
        cheese.cost = 12000;
        shop.addProduct(cheese);
        ProductDraft ham = cheese;
        ham.id = QStringLiteral("p-jamon");
        ham.code = QStringLiteral("jamon");
        ham.description = QStringLiteral("Jamón");
        shop.addProduct(ham);
        add("p-piloncillo", "Piloncillo 500 g", 2500, 1500, "Endulzantes");
        add("p-galletas", "Galletas marías", 1800, 1200, "Galletas");
        add("p-canasta", "Canasta", 9000, 6000);
        // First stock in, nothing sold yet: two without a cost and one with.
        add("p-tortilla", "Tortillas de harina", 3500, 0, "Panadería");
        add("p-cloro", "Cloro 1 l", 2000, 0, "Limpieza");
        add("p-mole", "Mole en pasta", 4000, 2500, "Abarrotes");
        shop.reg->kitService().save(Kit{QStringLiteral("p-despensa"), {{QStringLiteral("p-cafe"), 1}}, true});
        shop.reg->kitService().save(
            Kit{QStringLiteral("p-canasta"),
                {{QStringLiteral("p-piloncillo"), 1}, {QStringLiteral("p-galletas"), 1}},
                true});
        connection().exec(
            "INSERT INTO stock (product_id, quantity) VALUES ('p-azucar', -3), ('p-sal', 0),"
            " ('p-aceite', 2), ('p-queso', 1), ('p-yogur', 54), ('p-cafe', 100), ('p-jabon', 15),"
            " ('p-piloncillo', 5), ('p-galletas', 5), ('p-natilla', 1), ('p-crema', 21), ('p-almendra', 30), "
            "('p-jamon', 6.001), ('p-tortilla', 10), ('p-cloro', 12), ('p-mole', 10)");
        const QDate today = shop.clock.now().toDateTime().toLocalTime().date();
        SQLite::Statement lots(connection(),
                               "INSERT INTO stock_lots (id, product_id, expires_at, received_at,"
                               " quantity_in, remaining) VALUES ('l1', 'p-yogur', ?, ?, 24, 24),"
                               " ('l2', 'p-yogur', ?, ?, 30, 30)");
        lots.bind(1, today.addDays(4).toString(Qt::ISODate).toStdString());
        lots.bind(2, shop.clock.now().plusDays(-3).toIso().toStdString());
        lots.bind(3, today.addDays(12).toString(Qt::ISODate).toStdString());
        lots.bind(4, shop.clock.now().plusDays(-1).toIso().toStdString());
        lots.exec();
        const auto lot = [&](const char *id, const char *productId, int expiresIn, double quantity) {
            SQLite::Statement insert(connection(),
                                     "INSERT INTO stock_lots (id, product_id, expires_at, received_at,"
                                     " quantity_in, remaining) VALUES (?, ?, ?, ?, ?, ?)");
            insert.bind(1, id);
            insert.bind(2, productId);
            insert.bind(3, today.addDays(expiresIn).toString(Qt::ISODate).toStdString());
            insert.bind(4, shop.clock.now().plusDays(-10).toIso().toStdString());
            insert.bind(5, quantity);
            insert.bind(6, quantity);
            insert.exec();
        };
        lot("l-natilla", "p-natilla", -3, 1);
        lot("l-crema-vieja", "p-crema", -3, 1);
        lot("l-crema", "p-crema", 2, 20);
        lot("l-almendra", "p-almendra", 3, 7);
        lot("l-almendra-2", "p-almendra", 30, 23);
        lot("l-tortilla", "p-tortilla", 3, 10);
        lot("l-mole", "p-mole", 3, 10);
        for (int day = 10; day <= 19; ++day) {
            sell("p-canasta-" + std::to_string(day), day, "p-canasta", 1.0, 9000);
        }
        for (int day = 1; day <= 56; ++day) {
            const std::string on = std::to_string(day);
            for (const Shelf &item : shelf) {
                if (std::string_view(item.id) != "p-jabon" || day >= 55) {
                    sell(std::string(item.id) + "-" + on, day, item.id, 2.0, item.price);
                }
            }
            sell("p-queso-" + on, day, "p-queso", 0.5, 18000);
            sell("p-jamon-" + on, day, "p-jamon", 3.0, 18000);
        }
    }

    void turnInventoryOff()
    {
        BusinessSettings settings = *shop.reg->settings().read();
        settings.inventoryEnabled = false;
        shop.reg->settings().save(settings);
    }

    // The findings of each product whose kind rests on its stock, and its price tests.
    std::map<std::string, std::vector<InsightKind>> stockFindings(const SiSuggestionList &list)
    {
        static const std::set<InsightKind> onStock{InsightKind::reorder,      InsightKind::stockout,
                                                   InsightKind::expiry,       InsightKind::overstock,
                                                   InsightKind::deadStock,    InsightKind::slowStock,
                                                   InsightKind::phantomStock, InsightKind::weatherDemand,
                                                   InsightKind::calendar,     InsightKind::priceTest};
        std::map<std::string, std::vector<InsightKind>> found;
        for (const SiSuggestion &suggestion : list) {
            if (onStock.contains(suggestion.insight.kind)) {
                found[suggestion.insight.productId].push_back(suggestion.insight.kind);
            }
        }
        return found;
    }

    const SiInsight *findingOf(const SiSuggestionList &list, const std::string &productId, InsightKind kind)
    {
        for (const SiSuggestion &suggestion : list) {
            if (suggestion.insight.productId == productId && suggestion.insight.kind == kind) {
                return &suggestion.insight;
            }
        }
        ADD_FAILURE() << "no " << nameOf(kind) << " for " << productId;
        return nullptr;
    }
};

} // namespace

// Each product gets the advice its stock supports, and each card says what its facts say: stock
// gone is gone, not "0.0 días" away; an order names its unit; an expiry markdown speaks of the lot
// that expires first, in the days its card counts; a product marked down gets no price test; stock
// that stopped selling gets one card, whose money is the stock itself; a kit gets no stock advice.
TEST_F(ShelfAdvice, eachProductGetsTheAdviceItsStockSupportsInItsOwnWords)
{
    using ::testing::MatchesRegex;
    const SiSuggestionList list = pending();
    auto found = stockFindings(list);

    struct Row
    {
        const char *productId;
        std::vector<InsightKind> kinds;
        const char *title;
        const char *detail;
    };
    const Row rows[] = {
        {"p-arroz", {InsightKind::reorder}, "Pide [0-9]+ pzas de Arroz hoy", "Se acaba en 1\\.5 días.*"},
        {"p-azucar", {InsightKind::stockout}, "Pide [0-9]+ pzas de Azúcar hoy", "Ya se agotó\\."},
        {"p-sal", {InsightKind::stockout}, "Pide [0-9]+ pzas de Sal hoy", "Ya se agotó\\."},
        {"p-aceite", {InsightKind::reorder}, "Pide [0-9]+ pzas de Aceite hoy", "Se acaba en 1\\.0 días.*"},
        {"p-queso", {InsightKind::reorder}, "Pide [0-9]+ kg de Queso Oaxaca hoy", "Se acaba en 2\\.0 días.*"},
        {"p-yogur",
         {InsightKind::expiry},
         "Rebaja hoy Yogur [0-9]+ %",
         // The first lot's 24 less the 7 that sell before its date begins; its date is 4 days away.
         "17 pzas por caducar en 4 días al ritmo de venta\\. .*"},
        {"p-cafe", {InsightKind::priceTest}, ".*", ".*"},
        {"p-jabon", {InsightKind::deadStock}, "Rebaja Jabón 20 %", "Sin venta en 55\\+ días\\. .*"},
        {"p-despensa", {}, "", ""},
        // Ten left inside baskets, the last 10 days ago: it moves, it is not dead stock.
        {"p-piloncillo", {}, "", ""},
        // Nor are its five packs of biscuits left to expire: they leave inside the baskets.
        {"p-galletas", {}, "", ""},
        {"p-canasta", {}, "", ""},
        // Its only unit expired: none is left to sell.
        {"p-natilla", {InsightKind::stockout}, "Pide [0-9]+ pzas de Natilla hoy", "Ya se agotó\\."},
        // The expired unit ahead does not hide the lot that can still be saved.
        {"p-crema",
         {InsightKind::expiry},
         "Rebaja hoy Crema ácida [0-9]+ %",
         "[0-9]+ pzas por caducar en 2 días al ritmo de venta\\. .*"},
        // Units at risk of expiring: its price has to clear them, not be tested.
        {"p-almendra", {}, "", ""},
        {"p-jamon", {InsightKind::reorder}, "Pide [0-9]+ kg de Jamón hoy", "Se acaba en 2\\.0 días.*"},
        // Never sold and nothing to lose: no pace to read and no money to save, so no advice.
        {"p-tortilla", {}, "", ""},
        {"p-cloro", {}, "", ""},
        // Never sold either, but its ten units at cost are what expires unsold.
        {"p-mole",
         {InsightKind::expiry},
         "Rebaja hoy Mole en pasta [0-9]+ %",
         "10 pzas por caducar en 3 días al ritmo de venta\\. .*"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.productId);
        EXPECT_THAT(found[row.productId], ::testing::UnorderedElementsAreArray(row.kinds));
        if (row.kinds.empty()) {
            continue;
        }
        const SiInsight *insight = findingOf(list, row.productId, row.kinds.front());
        if (insight == nullptr) {
            continue;
        }
        EXPECT_THAT(insight->title, MatchesRegex(row.title));
        EXPECT_THAT(insight->detail, MatchesRegex(row.detail));
    }
    const SiInsight *soap = findingOf(list, "p-jabon", InsightKind::deadStock);
    ASSERT_NE(soap, nullptr);
    EXPECT_EQ(soap->impact, 15 * 1000) << "the fifteen bars at cost, not what a lost pace would sell";
}

// With inventory off the sales move no stock: no product gets an order, a stock-out, an expiry or any
// other card that rests on its stock, while what rests on its sales (the coffee's and the yogurt's
// price tests, now that the yogurt is no longer marked down, and the beans sold below cost) still
// shows.
TEST_F(ShelfAdvice, withInventoryOffNoProductGetsAdviceThatRestsOnItsStock)
{
    turnInventoryOff();
    const SiSuggestionList list = pending();

    std::map<std::string, std::vector<InsightKind>> found = stockFindings(list);
    using ::testing::ElementsAre;
    using ::testing::Pair;
    EXPECT_THAT(found, ElementsAre(Pair("p-cafe", ElementsAre(InsightKind::priceTest)),
                                   Pair("p-yogur", ElementsAre(InsightKind::priceTest))));
    EXPECT_NE(find(list, InsightKind::belowCost), nullptr);
}
