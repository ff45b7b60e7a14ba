/*
 * Checks the findings that SalesIntelligenceStore::moreInsights draws from a made-up shop: quiet
 * hours, an offer that takes sales from another product, unexplained stock loss, a cheaper
 * supplier and savings on larger lots. The fixture writes sales, deliveries, orders and stock
 * adjustments into the tables, commits, and then loads the store, whose demand model some expected
 * figures use. Days are counted from the shop's today, so 0 is today and -55 is 55 days ago; money
 * is in cents. The later tests start from the same shop, change something and compare the findings
 * that result.
 */
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_sale_payload.h"
#include "intelligence/si_calendar.h"
#include "register_core/data/intelligence/si_findings_shop.h"
#include "register_core/data/suppliers/purchasing_fixture.h"

#include <SQLiteCpp/Transaction.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

std::string isoDate(int day)
{
    const CivilDate date = civilFromDays(shopToday() + day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// A register database with the supplier, order and stock tables, and its intelligence store.
class MoreInsightsFixture : public Purchasing
{
protected:
    // "Now" is 23:30 of the shop's today, so the last 28 days are 28 whole local days.
    MoreInsightsFixture() { db.clock.set(shopTime(0, 23, 30)); }

    void history(const char *type, Timestamp at, const Json &payload)
    {
        // The counter is shared with adjust, so history ids may skip numbers but do not repeat
        // within a test.
        addShopHistory(db.db(), "h" + std::to_string(++_rows), type, at, payload);
    }
    std::string sell(Timestamp at, Json lines)
    {
        history("sale.recorded", at, Json{{"lines", std::move(lines)}});
        // No other row is written in between, so the counter still holds the number of this sale.
        // voidSale needs the id to name the sale it cancels.
        return "h" + std::to_string(_rows);
    }
    void voidSale(const std::string &saleId, Timestamp at)
    {
        history("sale.voided", at, Json{{"saleEventId", saleId}});
    }
    void historyDelivery(const char *supplierId, int day, const char *productId, double quantity,
                         int unitCost, const char *orderId = nullptr)
    {
        Json payload{
            {"supplierId", supplierId},
            {"lines",
             Json::array({{{"productId", productId}, {"quantity", quantity}, {"unitCost", unitCost}}})}};
        if (orderId != nullptr) {
            payload["purchaseOrderId"] = orderId;
        }
        history("supplier.delivery", shopTime(day, 10), payload);
    }
    void supplierRow(const char *id, const char *name)
    {
        SQLite::Statement insert(db.db(), "INSERT INTO suppliers (id, name, updated_at) VALUES (?, ?, ?)");
        insert.bind(1, id);
        insert.bind(2, name);
        insert.bind(3, db.clock.now().toIso().toStdString());
        insert.exec();
    }
    // A sent order due on its expected day, with one line.
    void orderRow(const char *id, const char *supplierId, int expectedDay, const char *productId,
                  double quantity)
    {
        SQLite::Statement insert(db.db(), "INSERT INTO purchase_orders (id, supplier_id, number, status,"
                                          " expected_on, updated_at) VALUES (?, ?, ?, 'sent', ?, ?)");
        insert.bind(1, id);
        insert.bind(2, supplierId);
        insert.bind(3, id);
        insert.bind(4, isoDate(expectedDay));
        insert.bind(5, shopTime(expectedDay - 5, 9).toIso().toStdString());
        insert.exec();
        // The order's line is written with a fixed cost of 1000, so the prices the findings quote,
        // such as $18.00 for beans, must come from the deliveries.
        SQLite::Statement line(db.db(), "INSERT INTO purchase_order_lines (purchase_order_id, product_id,"
                                        " description, quantity, unit_cost) VALUES (?, ?, ?, ?, 1000)");
        line.bind(1, id);
        line.bind(2, productId);
        line.bind(3, productId);
        line.bind(4, quantity);
        line.exec();
    }
    void adjust(const char *productId, int day, double delta)
    {
        SQLite::Statement insert(db.db(),
                                 "INSERT INTO stock_movements (id, product_id, type, quantity, delta,"
                                 " balance, occurred_at) VALUES (?, ?, 'adjustment', ?, ?, 0, ?)");
        insert.bind(1, "m" + std::to_string(++_rows));
        insert.bind(2, productId);
        insert.bind(3, delta);
        insert.bind(4, delta);
        insert.bind(5, shopTime(day, 19).toIso().toStdString());
        insert.exec();
    }

    // Eight weeks of a corner shop open 8:00 to 21:00. Two tickets an hour, but from 15:00 to 17:00 one
    // every other day. Rice was on offer from 17 to 8 days ago and lentils, of its department, hardly
    // sold meanwhile. Counts found soda missing three times, a delivery of it once in excess. Beans
    // come cheaper from a supplier that fills its orders; soap comes cheaper in large lots.
    void openShop()
    {
        // One commit: the history is a few thousand rows.
        SQLite::Transaction writing(db.db());
        // Eleven busy hours give 22 tickets a day, and the two quiet hours add 2 on even days. In
        // the last 28 days that is 28 x 22 + 14 x 2 = 644 tickets, the figure the slow-hours
        // finding rests on.
        for (int day = -55; day <= 0; ++day) {
            const bool offer = day >= -17 && day <= -8;
            // The offer runs through day -8, but lentils recover that same day. Their ticket is at
            // 11:05, after the last offer ticket at 10:05, so the nine days from first to last
            // offer ticket hold just the 3 weak sales.
            const bool lentilsGone = day >= -17 && day <= -9;
            for (int hour = 8; hour <= 20; ++hour) {
                if (hour == 15 || hour == 16) {
                    // The remainder of a negative odd day is -1 in C++, so comparing with 0 also
                    // works for days before today. Fourteen tickets per quiet hour in 28 days make
                    // the 0.5 an hour in the finding.
                    if (day % 2 == 0) {
                        sell(shopTime(day, hour, 30), Json::array({shopSaleLine("frijol", 1, 3000)}));
                    }
                    continue;
                }
                Json first = Json::array({shopSaleLine("jabon", 1, 1500)});
                if (hour == 10) {
                    // At a cost of 1500, an offer ticket earns 3 x 500 = 1500 and a normal one
                    // 1000, so the offer does bring something in, which the finding sets against
                    // the loss on lentils.
                    first = Json::array({offer ? shopSaleLine("arroz", 3, 2000, "Arroz de oferta")
                                               : shopSaleLine("arroz", 1, 2500)});
                } else if (hour == 11 && lentilsGone) {
                    // The hour still gets its ticket on the other days, with beans in place of
                    // lentils, so traffic stays level and the drop cannot be put down to fewer
                    // customers.
                    const bool fewLentils = day == -17 || day == -14 || day == -11;
                    first = Json::array(
                        {fewLentils ? shopSaleLine("lenteja", 1, 2000) : shopSaleLine("frijol", 1, 3000)});
                } else if (hour == 11) {
                    first = Json::array({shopSaleLine("lenteja", 2, 2000)});
                } else if (hour == 12) {
                    first = Json::array({shopSaleLine("frijol", 1, 3000)});
                } else if (hour == 13) {
                    first = Json::array({shopSaleLine("refresco", 1, 1800)});
                }
                sell(shopTime(day, hour, 5), first);
                sell(shopTime(day, hour, 35), Json::array({shopSaleLine("jabon", 1, 1500)}));
            }
        }
        // Forty tickets of the quiet hours, all voided: they never count.
        for (int i = 0; i < 40; ++i) {
            voidSale(sell(shopTime(-3, 15, 45), Json::array({shopSaleLine("jabon", 1, 1500)})),
                     shopTime(-3, 15, 50));
        }

        // Two counts short by 3 and one over by 1 net to 5 missing pieces, against 56 sold at one
        // a day over the 56 days.
        adjust("refresco", -40, -3);
        adjust("refresco", -20, -3);
        adjust("refresco", -10, 1);
        // Soap has a single shortage inside the eight weeks, since days -60 and -58 lie before
        // them, and the expected list holds no shrink finding for it.
        adjust("jabon", -15, -4);
        adjust("jabon", -60, -10);
        adjust("jabon", -58, -10);
        adjust("viejo", -30, -10);
        adjust("viejo", -20, -10);

        supplierRow("s-centro", "Abarrotes El Centro");
        supplierRow("s-sierra", "Distribuidora La Sierra");
        historyDelivery("s-centro", -90, "frijol", 20, 2000);
        historyDelivery("s-centro", -70, "jabon", 60, 900);
        // Orders from s-sierra are matched by deliveries of the same quantity, 20, 30 and 20
        // pieces, which gives the 100 % filled that the finding reports.
        orderRow("po-1", "s-sierra", -60, "frijol", 20);
        historyDelivery("s-sierra", -60, "frijol", 20, 1800, "po-1");
        historyDelivery("s-centro", -50, "jabon", 200, 850);
        orderRow("po-3", "s-sierra", -45, "lenteja", 30);
        historyDelivery("s-sierra", -45, "lenteja", 30, 1150, "po-3");
        orderRow("po-2", "s-sierra", -30, "frijol", 20);
        historyDelivery("s-sierra", -30, "frijol", 20, 1800, "po-2");
        historyDelivery("s-centro", -25, "jabon", 200, 850);
        historyDelivery("s-centro", -10, "frijol", 20, 2000);
        historyDelivery("s-centro", -5, "jabon", 60, 900);
        writing.commit();

        store.load(QStringLiteral("MXN"));
        // A failed ASSERT leaves just this helper, not the calling test, so the test would go on
        // and fail at its own checks.
        ASSERT_TRUE(store.isLoaded());
    }

    // Reads the model's own rate so that expectations check the arithmetic built on it, without
    // fixing the weighting the model applies to older days.
    double dailyRate(const char *productId) const
    {
        return store.engine().demand().dailyRate(productId, siInstantOf(db.clock.now()));
    }

    // The last three numbers are price, cost and stock. Among the products that sell, beans alone
    // have enough for two weeks: soap sells 18 a day against a stock of 50, and rice, lentils and
    // soda hold 10 pieces or fewer.
    std::vector<SiProduct> catalogue() const
    {
        std::vector<SiProduct> products{
            shopProduct("frijol", "Frijol negro 1 kg", "Abarrotes", 3000, 2000, 100),
            shopProduct("arroz", "Arroz 1 kg", "Abarrotes", 2500, 1500, 5),
            shopProduct("lenteja", "Lenteja 500 g", "Abarrotes", 2000, 1200, 10),
            shopProduct("jabon", "Jabón de barra", "Limpieza", 1500, 900, 50),
            shopProduct("refresco", "Refresco 600 ml", "Bebidas", 1800, 1100, 3),
            shopProduct("viejo", "Producto dado de baja", "Bebidas", 1000, 500, 0),
            shopProduct("regalo", "Muestra gratis", "Bebidas", 0, 500, 40)};
        products[5].active = false;
        return products;
    }

    std::vector<SiInsight> findings() const { return store.moreInsights(db.clock.now(), catalogue()); }

    SalesIntelligenceStore store{db.database, db.clock,
                                 std::make_unique<FixedOffsetZone>(std::chrono::hours{shopOffsetHours})};

private:
    int _rows = 0;
};

// Writes each finding as its kind and product id, in the order given, so one comparison covers
// which findings there are, how many and in what order.
std::vector<std::string> subjectsOf(const std::vector<SiInsight> &insights)
{
    std::vector<std::string> subjects;
    for (const SiInsight &insight : insights) {
        subjects.push_back(std::string(nameOf(insight.kind)) + " " + insight.productId);
    }
    return subjects;
}

std::int64_t roundedRate(double value)
{
    return std::llround(value);
}

} // namespace

TEST_F(MoreInsightsFixture, aSmallShopsSixMonthsYieldExactlyItsFindings)
{
    openShop();
    const std::vector<SiInsight> insights = findings();
    ASSERT_EQ(subjectsOf(insights),
              (std::vector<std::string>{"slowHours frijol", "cannibalization canibaliza:arroz:lenteja",
                                        "unexplainedShrink merma:refresco", "betterSupplier proveedor:frijol",
                                        "volumeSaving volumen:jabon:s-centro"}));

    // 644 tickets in 28 days leave $4498.00 of margin: $6.98 a ticket; one in five more over two
    // hours at 0.5 tickets an hour, seven days: $9.78.
    const SiInsight &slow = insights[0];
    EXPECT_EQ(slow.title, "De 15:00 a 17:00: Frijol negro 1 kg a $27.00 MXN");
    EXPECT_EQ(slow.detail,
              "En ese horario son 0.5 tickets por hora, contra 2.0 en el resto del día. La oferta"
              " aplica sólo en esas horas por 14 días. Si suben 20 %, deja $9.78 MXN más a la semana.");
    EXPECT_EQ(slow.impact, 978);
    EXPECT_DOUBLE_EQ(slow.certainty, 0.55);
    ASSERT_TRUE(slow.promotion);
    EXPECT_EQ(slow.promotion->productId, "frijol");
    EXPECT_EQ(slow.promotion->promoPrice, 2700);
    EXPECT_EQ(slow.promotion->discountPct, 10);
    EXPECT_EQ(slow.promotion->days, 14);
    EXPECT_EQ(slow.promotion->reason, "Horas flojas");
    EXPECT_EQ(slow.promotion->impact, 978);
    EXPECT_EQ(slow.promotion->hourFrom, 15);
    EXPECT_EQ(slow.promotion->hourTo, 17);

    // Nine days of offer against the nine before, the same traffic: lentils expected 18, sold 3.
    const SiInsight &cannibal = insights[1];
    EXPECT_EQ(cannibal.title, "La promoción de Arroz 1 kg le quita venta a Lenteja 500 g");
    // 15 lost pieces at 2000 - 1200 = 800 make 12000. The offer's ten tickets earn 10 x 1500 =
    // 15000 against 9 x 1000 = 9000 for the nine days before, so it adds 6000.
    EXPECT_EQ(cannibal.detail,
              "Mientras duró, Lenteja 500 g vendió 83 % menos de lo esperado (15 piezas, $120.00"
              " MXN de ganancia), y la promoción aportó $60.00 MXN. Revisa si conviene mantenerla.");
    // The loss of 12000 over nine days is scaled to a week: 12000 x 7 / 9 = 9333.
    EXPECT_EQ(cannibal.impact, 9333);
    EXPECT_DOUBLE_EQ(cannibal.certainty, 0.65);
    EXPECT_FALSE(cannibal.promotion);

    const SiInsight &shrink = insights[2];
    EXPECT_EQ(shrink.title, "Faltan Refresco 600 ml sin explicación");
    // 5 pieces of 56 sold is 8.9 %, shown as 9 %, and 5 x 1100 of cost is $55.00.
    EXPECT_EQ(shrink.detail,
              "En 8 semanas, 2 conteos encontraron 5 piezas menos de lo que dicen las ventas: 9 %"
              " de lo vendido y $55.00 MXN a costo, sin merma registrada. Revisa recepción,"
              " anaquel y cancelaciones.");
    // 5500 spread over eight weeks is 687.5, rounded to 688 a week.
    EXPECT_EQ(shrink.impact, 688);
    EXPECT_DOUBLE_EQ(shrink.certainty, 0.75);

    const SiInsight &better = insights[3];
    EXPECT_EQ(better.title, "Distribuidora La Sierra te da Frijol negro 1 kg más barato");
    EXPECT_EQ(better.detail,
              "Tu última compra a Abarrotes El Centro fue a $20.00 MXN y a Distribuidora La Sierra"
              " a $18.00 MXN. Te ha surtido 100 % de lo pedido. Confirma el precio antes de"
              " cambiar.");
    // A piece saves 2000 - 1800 = 200, times a week of the model's demand.
    EXPECT_EQ(better.impact, roundedRate(200 * 7 * dailyRate("frijol")));
    EXPECT_DOUBLE_EQ(better.certainty, 0.8);

    const SiInsight &volume = insights[4];
    const double soap = dailyRate("jabon");
    EXPECT_EQ(volume.title, "Pedir más Jabón de barra te sale más barato");
    EXPECT_EQ(volume.detail,
              "En tus entregas de Abarrotes El Centro, 200 piezas salieron a $8.50 MXN y 60 a"
              " $9.00 MXN. Se venden en "
                  + std::to_string(roundedRate(200 / soap))
                  + " días. Confirma el descuento con el proveedor: sale de lo que pagaste, no de"
                    " una lista suya.");
    EXPECT_EQ(volume.impact, roundedRate(50 * 7 * soap));
    EXPECT_DOUBLE_EQ(volume.certainty, 0.6);
    for (const SiInsight &insight : insights) {
        EXPECT_FALSE(insight.dropPromotions);
    }
}

// Deliveries count in the order of their times, whatever the text they are stored in: a moment's
// text with microseconds sorts before the same second's text without them.
TEST_F(MoreInsightsFixture, theSuppliersFindingsFollowTheDeliveriesTimes)
{
    openShop();
    const std::string second = shopTime(-90, 10).toIso().toStdString();
    // Replacing the final Z of a text ending in .000Z by 250Z gives .000250Z. The character 2
    // sorts before Z, so the later moment comes first as text.
    const std::string microsecondsLater = second.substr(0, second.size() - 1) + "250Z";
    const auto move = [this](const std::string &from, const std::string &to) {
        SQLite::Statement update(db.db(), "UPDATE si_history SET occurred_at = ? WHERE occurred_at = ?"
                                          " AND type = 'supplier.delivery'");
        update.bind(1, to);
        update.bind(2, from);
        ASSERT_EQ(update.exec(), 1);
    };
    // Beans' first delivery a quarter of a millisecond later; soap's first, small lot at that
    // very second, before them.
    move(second, microsecondsLater);
    // Beans must have left that second first; otherwise the two deliveries would share it and the
    // other move would match both.
    move(shopTime(-70, 10).toIso().toStdString(), second);
    // Volume now stands before supplier, the reverse of the first test, because soap's delivery
    // has become the earliest.
    EXPECT_EQ(
        subjectsOf(findings()),
        (std::vector<std::string>{"slowHours frijol", "cannibalization canibaliza:arroz:lenteja",
                                  "unexplainedShrink merma:refresco", "volumeSaving volumen:jabon:s-centro",
                                  "betterSupplier proveedor:frijol"}));
}

TEST_F(MoreInsightsFixture, aDetectorThatCannotReadItsTableLeavesTheOthersFindings)
{
    openShop();
    struct Row
    {
        const char *table;
        std::vector<std::string> remaining;
    };
    // Each row names a table to take away and the findings that must still come. Without
    // si_history the supplier and volume findings remain, while the other three are lost.
    const Row rows[] = {
        {"stock_movements",
         {"slowHours frijol", "cannibalization canibaliza:arroz:lenteja", "betterSupplier proveedor:frijol",
          "volumeSaving volumen:jabon:s-centro"}},
        {"suppliers",
         {"slowHours frijol", "cannibalization canibaliza:arroz:lenteja",
          "unexplainedShrink merma:refresco"}},
        {"supplier_delivery_lines_summary",
         {"slowHours frijol", "cannibalization canibaliza:arroz:lenteja",
          "unexplainedShrink merma:refresco"}},
        {"si_history", {"betterSupplier proveedor:frijol", "volumeSaving volumen:jabon:s-centro"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.table);
        // The table goes back under its name at the end of the pass, so the next row starts from a
        // complete database. The checks between are EXPECT, which lets that line run even after a
        // failure.
        db.db().exec(std::string("ALTER TABLE ") + row.table + " RENAME TO set_aside");
        std::vector<SiInsight> insights;
        EXPECT_NO_THROW(insights = findings());
        EXPECT_EQ(subjectsOf(insights), row.remaining);
        db.db().exec(std::string("ALTER TABLE set_aside RENAME TO ") + row.table);
    }
}

TEST_F(MoreInsightsFixture, withoutAProductFitForTheOfferTheQuietHoursGetAnAnnouncement)
{
    openShop();
    std::vector<SiProduct> products = catalogue();
    // Beans, the only product with stock for two weeks of offer, run out.
    products[0].stock = 0;
    const std::vector<SiInsight> insights = store.moreInsights(db.clock.now(), products);
    ASSERT_FALSE(insights.empty());
    const SiInsight &slow = insights[0];
    EXPECT_EQ(slow.kind, InsightKind::slowHours);
    EXPECT_EQ(slow.productId, "hora-floja:15");
    EXPECT_EQ(slow.title, "De 15:00 a 17:00 entra muy poca gente");
    EXPECT_EQ(slow.detail,
              "Son 0.5 tickets por hora, contra 2.0 en el resto del día. Prueba un anuncio o un combo"
              " sólo en ese horario. Si suben 20 %, deja $9.78 MXN más a la semana.");
    EXPECT_EQ(slow.impact, 978);
    EXPECT_FALSE(slow.promotion);
}

TEST_F(MoreInsightsFixture, aProductWithAnOfferOfItsOwnIsNeverNamedAsCannibalised)
{
    openShop();
    // One ticket on day -50, far from the rice offer, at 1800 instead of 2000 and with a
    // description of its own is enough to count as an offer and take lentils out of the finding.
    sell(shopTime(-50, 9, 10), Json::array({shopSaleLine("lenteja", 1, 1800, "Lenteja de oferta")}));
    EXPECT_EQ(
        subjectsOf(findings()),
        (std::vector<std::string>{"slowHours frijol", "unexplainedShrink merma:refresco",
                                  "betterSupplier proveedor:frijol", "volumeSaving volumen:jabon:s-centro"}));
}

TEST_F(MoreInsightsFixture, suppliersMissingFromTheListAreNamedPlainly)
{
    openShop();
    // The deliveries keep their supplier ids, so both findings still come and just lack a name to
    // show.
    db.db().exec("DELETE FROM suppliers");
    const std::vector<SiInsight> insights = findings();
    ASSERT_EQ(insights.size(), 5u);
    EXPECT_EQ(insights[3].title, "otro proveedor te da Frijol negro 1 kg más barato");
    EXPECT_THAT(
        insights[3].detail,
        ::testing::StartsWith("Tu última compra a otro proveedor fue a $20.00 MXN y a otro proveedor a"));
    EXPECT_THAT(insights[4].detail, ::testing::StartsWith("En tus entregas de tu proveedor, 200 piezas"));
}
