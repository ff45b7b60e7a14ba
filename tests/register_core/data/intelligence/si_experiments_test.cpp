/*
 * Checks how SalesIntelligenceStore judges markdown experiments and learns how far its waste
 * forecasts were off. The tests put rows straight into the database through SQL or the inherited
 * shop helpers, call the store with a chosen instant, then read the outcome back from the tables
 * or from the store's engine. Both fixtures share one store, connection and clock per test, so
 * rows have to be in place before the store call that reads them. What the engine learned from the
 * sales is there only after `load`, and several tests call the store on both sides of it to show
 * the difference.
 */
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_learning_store.h"
#include "intelligence/si_knowledge.h"
#include "register_core/data/intelligence/si_shop_history.h"
#include "support/sql_scalar.h"

namespace {

// Experiments here take an explicit instant for each judging pass, so a test moves through the
// markdown's window by passing later times rather than by waiting.
class SiExperimentsTest : public SiShopHistory
{
protected:
    // A five-day markdown of "p" at 20 %, from 1 December at noon local to the end of the 5th.
    void startExperiment(const char *id = "exp", double target = 10)
    {
        // Times are stored in UTC: at UTC−6, 18:00Z is noon and 05:59Z on the 6th is 23:59 on the
        // 5th. `evaluated` and `success` are left to the table's defaults, which the tests read as
        // not yet judged.
        SQLite::Statement insert(connection(),
                                 "INSERT INTO si_experiments (id, product_id, category, pct,"
                                 " started_at, ends_at, target_units) VALUES (?, 'p', 'pan', 20,"
                                 " '2026-12-01T18:00:00.000Z', '2026-12-06T05:59:00.000Z', ?)");
        insert.bind(1, id);
        insert.bind(2, target);
        insert.exec();
    }
    // Empty means not judged, but also no such row, so an empty result alone does not prove that
    // the experiment exists. A judged one gives 1 for success and 0 for failure.
    std::optional<int> successOf(const char *id)
    {
        SQLite::Statement query(connection(), "SELECT evaluated, success FROM si_experiments WHERE id = ?");
        query.bind(1, id);
        if (!query.executeStep() || query.getColumn(0).getInt() == 0) {
            return std::nullopt;
        }
        return query.getColumn(1).getInt();
    }
    // Dumping the parsed state drops the spacing of the stored text, so this compares values only;
    // a check that the text was left untouched has to query the column itself.
    std::string storedBandit() { return store.readState("bandit").value_or(Json()).dump(); }
    // Returns how many experiments this pass judged, failures included, not how many succeeded.
    int judgeAt(const char *when) { return store.evaluateExperiments(at(when)); }
};

} // namespace

TEST_F(SiExperimentsTest, judgesAMarkdownByTheUnitsSoldWhileItRan)
{
    struct Sale
    {
        double quantity;
        const char *when;
        bool voided;
    };
    struct Row
    {
        const char *name;
        std::vector<Sale> sales;
        const char *now;
        // Empty while the experiment stays open, otherwise the stored success flag.
        std::optional<int> success;
    };
    // The target is 10 units in each row. Both ends of the window are probed closely: a sale at
    // 05:59:00 on the 6th counts and one at 06:00:00 does not, while a sale one second before the
    // 18:00 start is left out.
    const Row rows[] = {
        {"the target by the second day: a success before the end",
         {{6, "2026-12-01T20:00:00.000Z", false}, {4, "2026-12-02T20:00:00.000Z", false}},
         "2026-12-03T18:00:00.000Z",
         1},
        {"short of the target before the end: still open",
         {{9, "2026-12-02T20:00:00.000Z", false}},
         "2026-12-03T18:00:00.000Z",
         std::nullopt},
        {"9 of 10 at the end, later sales left out: a failure",
         {{9, "2026-12-02T20:00:00.000Z", false}, {5, "2026-12-06T06:00:00.000Z", false}},
         "2026-12-07T18:00:00.000Z",
         0},
        {"a sale at the last minute counts",
         {{9, "2026-12-02T20:00:00.000Z", false}, {1, "2026-12-06T05:59:00.000Z", false}},
         "2026-12-07T18:00:00.000Z",
         1},
        {"sales before the start left out",
         {{9, "2026-12-02T20:00:00.000Z", false}, {1, "2026-12-01T17:59:59.000Z", false}},
         "2026-12-07T18:00:00.000Z",
         0},
        {"a voided sale does not count",
         {{9, "2026-12-02T20:00:00.000Z", false}, {1, "2026-12-02T21:00:00.000Z", true}},
         "2026-12-07T18:00:00.000Z",
         0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Sales left from the previous row would count towards this row's target, and its judged
        // experiment would still be there under the same id.
        run("DELETE FROM si_experiments");
        run("DELETE FROM si_history");
        startExperiment();
        for (const Sale &sale : row.sales) {
            const std::string id = sell("p", sale.quantity, sale.when);
            if (sale.voided) {
                // The void comes on the 3rd, after the sale but before the judging on the 7th, so
                // the sale is still in the history and only its voiding takes 10 units down to 9.
                voidSale(id, "2026-12-03T10:00:00.000Z");
            }
            // 100 units of another product at the same instant: if the count ignored the product,
            // each row with a sale inside the window would reach the target.
            sell("other", 100, sale.when);
        }
        // This tests whether `success` holds a value, not the value: a failure holds 0 and still
        // counts as one judged experiment.
        EXPECT_EQ(judgeAt(row.now), row.success ? 1 : 0);
        EXPECT_EQ(successOf("exp"), row.success);
    }
}

TEST_F(SiExperimentsTest, countsNothingForSalesOfAnotherShape)
{
    startExperiment();
    addHistory("broken", "sale.recorded", "2026-12-02T20:00:00.000Z", Json("no es una venta"));
    // Written with plain SQL because the payload is not valid JSON, so it could not be passed to
    // `addHistory` as a Json value.
    SQLite::Statement text(connection(),
                           "INSERT INTO si_history (id, type, register_id, user_id, occurred_at,"
                           " payload) VALUES ('text', 'sale.recorded', 'r1', 'u1',"
                           " '2026-12-02T20:00:00.000Z', '{ruido')");
    text.exec();
    // Only the last line is well formed, and it still counts beside its malformed neighbours. The
    // quantity given as the text "9" must add nothing, or 9 + 9.5 = 18.5 would pass the target of
    // 10.
    addHistory("odd", "sale.recorded", "2026-12-02T20:00:00.000Z",
               Json{{"lines", Json::array({"p", 4, Json{{"productId", "p"}},
                                           Json{{"productId", "p"}, {"quantity", "9"}},
                                           Json{{"productId", "p"}, {"quantity", 9.5}}})}});
    addHistory("no-lines", "sale.recorded", "2026-12-02T20:00:00.000Z", Json{{"lines", "p"}});

    // 9.5 of 10 units before the end leaves the experiment open. The next half unit makes exactly
    // 10, which shows both that the 9.5 was counted and that reaching the target is enough.
    EXPECT_EQ(judgeAt("2026-12-03T18:00:00.000Z"), 0);
    sell("p", 0.5, "2026-12-03T17:00:00.000Z");
    EXPECT_EQ(judgeAt("2026-12-03T18:00:00.000Z"), 1);
    EXPECT_EQ(successOf("exp"), 1);
}

TEST_F(SiExperimentsTest, teachesTheBanditOnlyWhatWasJudged)
{
    startExperiment("won");
    startExperiment("open");
    sell("p", 10, "2026-12-02T20:00:00.000Z");
    // Both experiments start on "p", so the 10 units sold would settle both. Moving this one to
    // "q", which has no sales, keeps it open until its end.
    run("UPDATE si_experiments SET product_id = 'q' WHERE id = 'open'");
    // An earlier outcome stays and the new one adds to it.
    run(R"(INSERT INTO si_state (key, json) VALUES ('bandit', '{"pan":{"20":[1.0,2.0]}}'))");

    EXPECT_EQ(judgeAt("2026-12-03T18:00:00.000Z"), 1);
    // The pair under category and percentage holds successes first and failures second: one
    // success turns [1.0, 2.0] into [2.0, 2.0]. The engine's own copy must show the same, as the
    // `alpha` check below confirms.
    EXPECT_EQ(storedBandit(), R"({"pan":{"20":[2.0,2.0]}})");
    ASSERT_EQ(store.engine().bandit().state().size(), 1U);
    EXPECT_EQ(store.engine().bandit().state()[0].arms[0].alpha, 2.0);

    // Nothing judged: the stored state is not rewritten, whatever the engine holds.
    run(R"(UPDATE si_state SET json = '{ "pan": {"20": [2.0, 2.0]} }' WHERE key = 'bandit')");
    EXPECT_EQ(judgeAt("2026-12-04T18:00:00.000Z"), 0);
    EXPECT_EQ(scalar(connection(), R"(SELECT json = '{ "pan": {"20": [2.0, 2.0]} }' FROM si_state
                                      WHERE key = 'bandit')"),
              1);
    EXPECT_EQ(store.experimentResults().judged, 1);
    EXPECT_EQ(store.experimentResults().succeeded, 1);

    // The end has passed and "q" sold nothing, so the open experiment fails and adds 1 to the
    // second number. The result is 1 and not 2 because "won" is not judged again.
    EXPECT_EQ(judgeAt("2026-12-07T18:00:00.000Z"), 1);
    EXPECT_EQ(storedBandit(), R"({"pan":{"20":[2.0,3.0]}})");
    EXPECT_EQ(store.experimentResults().judged, 2);
    EXPECT_EQ(store.experimentResults().succeeded, 1);
}

TEST_F(SiExperimentsTest, measuresDecisionsEvenWhenJudgingFails)
{
    addProduct("p", 2000, 1200);
    decide("k", "reorder", "p", "2026-11-01T18:00:00.000Z");
    // Without its table the judging must fail. The pass reports that step by name in `failed` and
    // still measures the decision, so one broken step does not cost the other its result.
    run("DROP TABLE si_experiments");

    const SiOutcomes outcomes = store.measureOutcomes(at("2026-12-15T18:00:00.000Z"));
    EXPECT_EQ(outcomes.failed, std::vector<std::string>{"experiments"});
    EXPECT_EQ(outcomes.measured, 1);
    EXPECT_EQ(scalar(connection(), "SELECT COUNT(*) FROM si_measurements WHERE key = 'k'"), 1);
}

// Works at a fixed local midnight in a UTC−6 shop, so that days ahead of an expiry can be counted
// exactly.
class SiExpiryCalibrationTest : public SiShopHistory
{
protected:
    // `localMidnight` is declared further down but already has its value here, since member
    // initializers run before the constructor's body.
    SiExpiryCalibrationTest() { clock.set(localMidnight); }

    // 10 units of a product nobody buys, in one lot that expires at the start of `expiresOn`.
    void stockLot(const char *productId, const char *expiresOn)
    {
        addProduct(productId, 1500, 900, "Pan dulce");
        SQLite::Statement stock(connection(), "INSERT INTO stock (product_id, quantity) VALUES (?, 10)");
        stock.bind(1, productId);
        stock.exec();
        SQLite::Statement lot(connection(),
                              "INSERT INTO stock_lots (id, product_id, expires_at, received_at,"
                              " quantity_in, remaining) VALUES (?, ?, ?, '2026-12-01T00:00:00Z',"
                              " 10, 10)");
        // The lot id comes from the product alone, so this helper suits one lot per product in a
        // test.
        lot.bind(1, std::string("lot-") + productId);
        lot.bind(2, productId);
        lot.bind(3, expiresOn);
        lot.exec();
    }
    // Leaves `wasted` unset, which marks the forecast as not yet measured. The default time is
    // local midnight on 1 December.
    void addForecast(const char *productId, const char *expiresOn, double predicted,
                     const char *forecastAt = "2026-12-01T06:00:00.000Z")
    {
        SQLite::Statement insert(connection(),
                                 "INSERT INTO si_expiry_forecasts (product_id, expires_on,"
                                 " category, predicted, forecast_at) VALUES (?, ?, 'pan', ?, ?)");
        insert.bind(1, productId);
        insert.bind(2, expiresOn);
        insert.bind(3, predicted);
        insert.bind(4, forecastAt);
        insert.exec();
    }
    // Empty means no forecast or one not measured yet; −1 is the stored mark of a forecast left
    // out of the calibration.
    std::optional<double> wastedOf(const char *productId)
    {
        SQLite::Statement query(connection(), "SELECT wasted FROM si_expiry_forecasts WHERE product_id = ?");
        query.bind(1, productId);
        if (!query.executeStep() || query.getColumn(0).isNull()) {
            return std::nullopt;
        }
        return query.getColumn(0).getDouble();
    }
    void calibrateAt(const char *when) { store.updateExpiryCalibration(at(when)); }

    // Midnight on 15 December at UTC−6.
    const Timestamp localMidnight = at("2026-12-15T06:00:00.000Z");
};

TEST_F(SiExpiryCalibrationTest, forecastsWasteAWeekAheadAndOnlyOncePerExpiry)
{
    // Seen from 15 December, the 22nd is seven days away and still forecast, while the 23rd is
    // eight days away and must wait.
    stockLot("seven", "2026-12-22");
    stockLot("eight", "2026-12-23");
    // Before the engine learned the sales it cannot tell what will sell.
    store.updateExpiryCalibration(localMidnight);
    EXPECT_EQ(scalar(connection(), "SELECT COUNT(*) FROM si_expiry_forecasts"), 0);
    store.load(QStringLiteral("MXN"));
    ASSERT_TRUE(store.isLoaded());
    store.updateExpiryCalibration(localMidnight);

    EXPECT_EQ(scalar(connection(), "SELECT COUNT(*) FROM si_expiry_forecasts WHERE product_id = 'eight'"), 0);
    SQLite::Statement forecast(connection(), "SELECT expires_on, category, predicted, forecast_at, wasted"
                                             " FROM si_expiry_forecasts WHERE product_id = 'seven'");
    ASSERT_TRUE(forecast.executeStep());
    EXPECT_EQ(forecast.getColumn(0).getString(), "2026-12-22");
    EXPECT_EQ(forecast.getColumn(1).getString(), "pan");
    // Nobody buys the product, so the whole lot of 10 is expected to go to waste.
    EXPECT_EQ(forecast.getColumn(2).getDouble(), 10.0);
    EXPECT_EQ(forecast.getColumn(3).getString(), "2026-12-15T06:00:00.000Z");
    EXPECT_TRUE(forecast.getColumn(4).isNull());

    // The next day, a smaller stock: the first forecast of that expiry stays.
    run("UPDATE stock SET quantity = 4 WHERE product_id = 'seven'");
    run("UPDATE stock_lots SET remaining = 4 WHERE product_id = 'seven'");
    clock.set(localMidnight.plusDays(1));
    store.updateExpiryCalibration(localMidnight.plusDays(1));
    // The second row is "eight", now seven days from its expiry. "seven" keeps its prediction of
    // 10 although only 4 units are left.
    EXPECT_EQ(scalar(connection(), "SELECT COUNT(*) FROM si_expiry_forecasts"), 2);
    EXPECT_EQ(scalar(connection(), "SELECT predicted FROM si_expiry_forecasts WHERE product_id = 'seven'"),
              10);
}

TEST_F(SiExpiryCalibrationTest, measuresTheWasteFourDaysAfterTheExpiry)
{
    addForecast("p", "2026-12-10", 6);
    // Only 'l1' carries the forecast's expiry date, so its 2 remaining units count and the 5 in
    // 'l2' do not.
    run("INSERT INTO stock_lots (id, product_id, expires_at, received_at, quantity_in, remaining) VALUES"
        " ('l1', 'p', '2026-12-10', '2026-12-01T00:00:00Z', 5, 2),"
        " ('l2', 'p', '2026-12-11', '2026-12-01T00:00:00Z', 5, 5)");
    // Only 'm1' counts: 'm2' was written off as damaged, and 'm3' dates from before the forecast
    // was made.
    run("INSERT INTO stock_movements (id, product_id, type, quantity, delta, balance, reference, occurred_at)"
        " VALUES ('m1', 'p', 'shrinkage', 3, -3, 7, 'expired', '2026-12-11T15:00:00.000Z'),"
        " ('m2', 'p', 'shrinkage', 1, -1, 6, 'damaged', '2026-12-11T15:00:00.000Z'),"
        " ('m3', 'p', 'shrinkage', 9, -9, 0, 'expired', '2026-11-30T15:00:00.000Z')");

    // The waste is due from 00:00 UTC on the 14th, four days after the 10th; one second earlier
    // the forecast must stay unmeasured.
    calibrateAt("2026-12-13T23:59:59.000Z");
    EXPECT_EQ(wastedOf("p"), std::nullopt);
    calibrateAt("2026-12-14T00:00:00.000Z");
    // 3 written off as expired since the forecast and 2 still on the shelf in the expired lot.
    EXPECT_EQ(wastedOf("p"), 5.0);
}

TEST_F(SiExpiryCalibrationTest, leavesOutForecastsAPromotionMayHaveSpoiled)
{
    struct Row
    {
        const char *name;
        const char *endsAt;
        const char *updatedAt;
        double wasted;
    };
    // Forecast on 1 December for a lot expiring on the 10th.
    const Row rows[] = {
        {"a promotion without end", nullptr, "2026-12-05T00:00:00.000Z", -1},
        {"a promotion ending the day after the forecast", "2026-12-02", "2026-12-05T00:00:00.000Z", -1},
        {"a promotion saved on the expiry day", "2026-12-20", "2026-12-10T23:59:59.000Z", -1},
        {"a promotion that ended on the forecast's day", "2026-12-01", "2026-11-20T00:00:00.000Z", 0},
        {"a promotion saved after the expiry day", "2026-12-20", "2026-12-11T00:00:00.000Z", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        run("DELETE FROM si_expiry_forecasts");
        run("DELETE FROM promotions");
        addForecast("p", "2026-12-10", 6);
        addPromotion("promo", "p", row.endsAt, row.updatedAt);
        calibrateAt("2026-12-20T00:00:00.000Z");
        // An unmeasured forecast would be empty, which does not equal 0, so the rows expecting 0
        // also prove that the measuring took place.
        EXPECT_EQ(wastedOf("p"), row.wasted);
    }
}

TEST_F(SiExpiryCalibrationTest, calibratesFromTheMeasuredForecastsOnly)
{
    const std::string pan = siKnowledge().categoryFor(std::nullopt, "Pan dulce").key;
    for (int i = 0; i < 7; ++i) {
        // The values follow the table's column order: product, expiry, category, predicted,
        // forecast time, wasted. Each row predicted 10 and wasted 5.
        run("INSERT INTO si_expiry_forecasts VALUES ('p" + std::to_string(i) + "', '2026-12-01', '" + pan
            + "', 10, '2026-11-25T00:00:00.000Z', 5)");
    }
    // Excluded and unmeasured forecasts take no part: 7 samples are too few to move anything.
    run("INSERT INTO si_expiry_forecasts VALUES ('x', '2026-12-01', '" + pan
        + "', 10, '2026-11-25T00:00:00.000Z', -1), ('y', '2026-12-14', '" + pan
        + "', 10, '2026-12-12T00:00:00.000Z', NULL)");
    calibrateAt("2026-12-15T06:00:00.000Z");
    EXPECT_EQ(store.engine().expiry().factorFor(pan), 1.0);

    run("INSERT INTO si_expiry_forecasts VALUES ('p7', '2026-12-01', '" + pan
        + "', 10, '2026-11-25T00:00:00.000Z', 5)");
    calibrateAt("2026-12-15T06:00:00.000Z");
    // The eighth sample makes the calibration take effect. Wasting 5 of 10 is a ratio of 0.5, yet
    // the factor moves only to 0.6, not the whole way.
    EXPECT_DOUBLE_EQ(store.engine().expiry().factorFor(pan), 0.6);
}

// A register that never reaches a server still uses what it measured in earlier runs: the next
// start's load installs the calibration, before any pull.
TEST_F(SiExpiryCalibrationTest, aRestartInstallsTheMeasuredCalibrationWithoutAServer)
{
    const std::string pan = siKnowledge().categoryFor(std::nullopt, "Pan dulce").key;
    for (int i = 0; i < 8; ++i) {
        run("INSERT INTO si_expiry_forecasts VALUES ('p" + std::to_string(i) + "', '2026-12-01', '" + pan
            + "', 10, '2026-11-25T00:00:00.000Z', 5)");
    }
    SalesIntelligenceStore restarted(database, clock,
                                     std::make_unique<FixedOffsetZone>(std::chrono::hours{-6}));
    // A second store on the same database starts with a neutral factor, so the 0.6 below can only
    // come from its `load`.
    EXPECT_EQ(restarted.engine().expiry().factorFor(pan), 1.0);
    restarted.load(QStringLiteral("MXN"));
    ASSERT_TRUE(restarted.isLoaded());
    EXPECT_DOUBLE_EQ(restarted.engine().expiry().factorFor(pan), 0.6);
    EXPECT_DOUBLE_EQ(restarted.engine().expiry().overall(), 0.6);
}

// A pass after a pull reads the catalogue's stock view once for the calibration and the measuring: it
// measures what the measuring alone measures, whether the calibration read the view (the engine has
// learned the sales) or left it to the measuring, a product without lots included.
TEST_F(SiExpiryCalibrationTest, measuresInAPassAsTheMeasuringAloneWhetherOrNotTheCalibrationReadTheView)
{
    stockLot("p", "2026-12-20");
    addProduct("q", 2000, 1200);
    // "q" has stock but no lot, the case a view built from lots alone would miss.
    run("INSERT INTO stock (product_id, quantity) VALUES ('q', 5)");
    run("INSERT INTO stock_movements (id, product_id, type, quantity, delta, balance, occurred_at) VALUES"
        " ('m1', 'q', 'in', 12, 12, 14, '2026-11-22T10:00:00.000Z'),"
        " ('m2', 'q', 'sale', 9, -9, 5, '2026-11-28T10:00:00.000Z')");
    // Two sales fall before the decisions of 20 November and two after, so the measuring has sales
    // on both sides.
    for (const char *when : {"2026-11-05T18:00:00.000Z", "2026-11-12T18:00:00.000Z",
                             "2026-11-25T18:00:00.000Z", "2026-11-28T18:00:00.000Z"}) {
        sell("p", 2, when, {{"unitPrice", 1500}, {"unitCost", 900}});
        sell("q", 3, when, {{"unitPrice", 2000}, {"unitCost", 1200}});
    }
    decide("order-p", "reorder", "p", "2026-11-20T18:00:00.000Z");
    decide("order-q", "reorder", "q", "2026-11-20T18:00:00.000Z");
    // Joins each measurement into one text, ordered by key, so that two runs can be compared as
    // whole lists.
    const auto measured = [this] {
        std::vector<std::string> rows;
        SQLite::Statement query(connection(), "SELECT key, conclusive, value, baseline, actual, witness_id"
                                              " FROM si_measurements ORDER BY key");
        while (query.executeStep()) {
            std::string row;
            for (int column = 0; column < query.getColumnCount(); ++column) {
                row += query.getColumn(column).getString() + "|";
            }
            rows.push_back(row);
        }
        return rows;
    };
    // The reference run: it measures the decisions directly, with no calibration before it.
    ASSERT_EQ(SiLearningStore(connection(), store).measureDecisions(localMidnight), 2);
    const std::vector<std::string> alone = measured();
    ASSERT_EQ(alone.size(), 2U);
    // The order of "q" saw its stock and receipt: not the zeros of a product that left the catalogue.
    EXPECT_NE(alone[1], "order-q|0|0|0.0|0.0||");

    // The unlearned pass has to come first, because `load` is not undone within the test.
    for (const bool learned : {false, true}) {
        SCOPED_TRACE(learned ? "learned" : "not learned");
        if (learned) {
            store.load(QStringLiteral("MXN"));
            ASSERT_TRUE(store.isLoaded());
        }
        // Removes the earlier results, so the rows compared below were written by this pass.
        run("DELETE FROM si_measurements");
        const SiOutcomes outcomes = store.measureOutcomes(localMidnight);
        EXPECT_TRUE(outcomes.failed.empty());
        EXPECT_EQ(outcomes.measured, 2);
        EXPECT_EQ(measured(), alone);
        // Shows which path was taken: the lot of "p" expires in five days, so a pass whose engine
        // learned the sales stores a forecast, and the other stores none.
        EXPECT_EQ(scalar(connection(), "SELECT COUNT(*) FROM si_expiry_forecasts WHERE product_id = 'p'"),
                  learned ? 1 : 0);
    }
}
