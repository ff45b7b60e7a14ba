#include "data/intelligence/si_learning_store.h"

#include "register_core/data/intelligence/si_shop_history.h"
#include "support/sql_scalar.h"

namespace {

struct MeasurementRow
{
    std::string productId;
    std::string kind;
    int conclusive = 0;
    std::int64_t value = 0;
    double baseline = 0.0;
    double actual = 0.0;
    std::optional<std::string> witness;
    std::string measuredAt;

    bool operator==(const MeasurementRow &) const = default;
};

class SiLearningStoreTest : public SiShopHistory
{
protected:
    int measureAt(const char *when) { return learning.measureDecisions(at(when)); }
    std::optional<MeasurementRow> measurementOf(const char *key)
    {
        SQLite::Statement query(connection(), "SELECT product_id, kind, conclusive, value, baseline, actual,"
                                              " witness_id, measured_at FROM si_measurements WHERE key = ?");
        query.bind(1, key);
        if (!query.executeStep()) {
            return std::nullopt;
        }
        const SQLite::Column witness = query.getColumn(6);
        return MeasurementRow{query.getColumn(0).getString(),
                              query.getColumn(1).getString(),
                              query.getColumn(2).getInt(),
                              query.getColumn(3).getInt64(),
                              query.getColumn(4).getDouble(),
                              query.getColumn(5).getDouble(),
                              witness.isNull() ? std::nullopt : std::optional(witness.getString()),
                              query.getColumn(7).getString()};
    }

    // Four due decisions over sales of five products: windows that overlap, one far from the others,
    // a markdown whose promotion has no row, and voids that count for some windows only.
    void addBacklog()
    {
        for (const char *id : {"a", "b", "c", "far", "w"}) {
            addProduct(id, 2000, 1200);
        }
        decide("order-a", "reorder", "a", "2026-11-01T18:00:00.000Z");
        decide("markdown-b", "markdown", "b", "2026-11-05T18:00:00.000Z");
        decide("order-c", "reorder", "c", "2026-11-20T18:00:00.000Z");
        decide("order-far", "reorder", "far", "2026-07-01T18:00:00.000Z");
        const Json regular{{"unitPrice", 2000}, {"unitCost", 1200}};
        const char *days[] = {"2026-06-20", "2026-07-05", "2026-10-20", "2026-10-28", "2026-11-03",
                              "2026-11-08", "2026-11-12", "2026-11-18", "2026-11-25", "2026-12-01"};
        int step = 0;
        for (const char *day : days) {
            const std::string when = std::string(day) + "T18:00:00.000Z";
            for (const char *id : {"a", "b", "c", "far", "w"}) {
                sell(id, 1 + (++step % 4), when.c_str(), regular);
            }
        }
        // Recorded by a register whose clock ran behind: voided before its own time, so it counts for the
        // windows that open after the void and for none that open before.
        voidSale(sell("c", 6, "2026-11-25T18:00:00.000Z", {{"unitPrice", 1900}}), "2026-11-04T18:00:00.000Z");
        voidSale(sell("a", 4, "2026-11-03T18:00:00.000Z"), "2026-11-10T18:00:00.000Z");
        sell("b", 9, "2026-11-07T18:00:00.000Z", {{"unitPrice", 1500}, {"promotion", "x"}});
    }
    static constexpr const char *backlogKeys[] = {"order-a", "markdown-b", "order-c", "order-far"};
    std::vector<std::optional<MeasurementRow>> backlogRows()
    {
        std::vector<std::optional<MeasurementRow>> rows;
        for (const char *key : backlogKeys) {
            rows.push_back(measurementOf(key));
        }
        return rows;
    }

    SiLearningStore learning{connection(), store};
};

} // namespace

TEST_F(SiLearningStoreTest, measuresEachDecisionOnceItsWindowHasPassed)
{
    addProduct("p", 2000, 1200);
    // Ends on 20 December: the markdown shows until that local day is over, 06:00 UTC on the 21st.
    addPromotion("promo-dated", "p", "2026-12-20");
    addPromotion("promo-open", "p", nullptr);
    struct Row
    {
        const char *name;
        const char *kind;
        const char *reference;
        const char *notYet;
        const char *due;
    };
    const Row rows[] = {
        {"an order after 14 days", "reorder", nullptr, "2026-12-15T17:59:59.000Z",
         "2026-12-15T18:00:00.000Z"},
        {"a markdown at its promotion's end plus a day", "markdown", "promo-dated",
         "2026-12-21T05:59:59.000Z", "2026-12-21T06:00:00.000Z"},
        {"a markdown whose promotion has no end", "markdown", "promo-open", "2026-12-07T17:59:59.000Z",
         "2026-12-08T18:00:00.000Z"},
        {"a markdown whose promotion is gone", "markdown", "promo-gone", "2026-12-07T17:59:59.000Z",
         "2026-12-08T18:00:00.000Z"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        run("DELETE FROM si_decisions");
        run("DELETE FROM si_measurements");
        decide("k", row.kind, "p", "2026-12-01T18:00:00.000Z", row.reference);
        EXPECT_EQ(measureAt(row.notYet), 0);
        EXPECT_FALSE(measurementOf("k"));
        EXPECT_EQ(measureAt(row.due), 1);
        ASSERT_TRUE(measurementOf("k"));
        EXPECT_EQ(measurementOf("k")->kind, row.kind);
        EXPECT_EQ(measurementOf("k")->measuredAt, row.due);
        // Measured for good: the next pass finds nothing due and writes nothing.
        EXPECT_EQ(measureAt("2027-01-30T00:00:00.000Z"), 0);
        EXPECT_EQ(scalar(connection(), "SELECT COUNT(*) FROM si_measurements"), 1);
        EXPECT_EQ(measurementOf("k")->measuredAt, row.due);
    }
}

TEST_F(SiLearningStoreTest, measuresOnlyApprovedMarkdownsAndOrders)
{
    addProduct("p", 2000, 1200);
    decide("dismissed", "reorder", "p", "2026-11-01T18:00:00.000Z", nullptr, "dismissed");
    decide("reprice", "reprice", "p", "2026-11-01T18:00:00.000Z");
    decide("unreadable", "reorder", "p", "el lunes");
    decide("order", "reorder", "p", "2026-11-01T18:00:00.000Z");

    // A decision whose time does not read holds up none after it.
    EXPECT_EQ(measureAt("2026-12-15T18:00:00.000Z"), 1);
    EXPECT_EQ(scalar(connection(), "SELECT COUNT(*) FROM si_measurements"), 1);
    EXPECT_TRUE(measurementOf("order"));
}

TEST_F(SiLearningStoreTest, savesAProductThatLeftTheCatalogueAsInconclusive)
{
    decide("k", "reorder", "gone", "2026-11-01T18:00:00.000Z");
    sell("gone", 30, "2026-11-05T18:00:00.000Z", {{"unitPrice", 1500}});

    EXPECT_EQ(measureAt("2026-12-15T18:00:00.000Z"), 1);
    const std::optional<MeasurementRow> row = measurementOf("k");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->productId, "gone");
    EXPECT_EQ(row->conclusive, 0);
    EXPECT_EQ(row->value, 0);
    EXPECT_EQ(row->baseline, 0.0);
    EXPECT_EQ(row->actual, 0.0);
    EXPECT_FALSE(row->witness);
}

TEST_F(SiLearningStoreTest, weighsAMarkdownAgainstTheTrendOfAComparableProduct)
{
    for (const char *id : {"p", "w", "promoted", "ordered"}) {
        addProduct(id, 2000, 1200);
    }
    // A week of markdown, from 1 December at noon local to the end of the 7th: 6.5 days, counted as 7,
    // against the 14 days before.
    addPromotion("promo-p", "p", "2026-12-07");
    decide("k", "markdown", "p", "2026-12-01T18:00:00.000Z", "promo-p");
    // Ordered too, but not due yet: no measurement, and no witness either.
    decide("other", "reorder", "ordered", "2026-12-10T18:00:00.000Z");
    const Json regular{{"unitPrice", 2000}, {"unitCost", 1200}};
    sell("p", 7, "2026-11-20T18:00:00.000Z", regular);
    sell("p", 7, "2026-11-25T18:00:00.000Z", regular);
    sell("p", 1, "2026-11-17T17:59:59.000Z", regular);
    // The markdown's week: 20 units at 1500; 5 more were sold and voided after the week.
    sell("p", 20, "2026-12-03T18:00:00.000Z",
         {{"unitPrice", 1500}, {"unitCost", 1200}, {"promotion", "promo-p"}});
    voidSale(sell("p", 5, "2026-12-04T18:00:00.000Z", {{"unitPrice", 1500}, {"promotion", "promo-p"}}),
             "2026-12-12T18:00:00.000Z");
    sell("p", 9, "2026-12-08T06:00:00.000Z", regular);
    // The witness doubles its pace.
    sell("w", 10, "2026-11-22T18:00:00.000Z");
    sell("w", 10, "2026-12-03T18:00:00.000Z");
    // Closer in volume, but moved by a promotion or a decision of their own.
    sell("promoted", 14, "2026-11-22T18:00:00.000Z");
    sell("promoted", 1, "2026-12-03T18:00:00.000Z", {{"promotion", "x"}});
    sell("ordered", 14, "2026-11-22T18:00:00.000Z");

    EXPECT_EQ(measureAt("2026-12-15T18:00:00.000Z"), 1);
    const std::optional<MeasurementRow> row = measurementOf("k");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->witness, "w");
    // 14 units in 14 days, 7 days after, trend 2: 14 expected.
    EXPECT_DOUBLE_EQ(row->baseline, 14.0);
    EXPECT_DOUBLE_EQ(row->actual, 20.0);
    EXPECT_EQ(row->conclusive, 1);
    // (30000 − 1200 × 20) − 800 × 14 = −5200, shrunk by its noise.
    EXPECT_EQ(row->value, -2881);
    EXPECT_FALSE(measurementOf("other"));
}

TEST_F(SiLearningStoreTest, measuresAnOrderAgainstTheWholeStoreWithoutAWitness)
{
    addProduct("s", 1500, 1000);
    decide("k", "reorder", "s", "2026-11-01T18:00:00.000Z");
    sell("s", 10, "2026-10-25T18:00:00.000Z", {{"unitPrice", 1500}, {"unitCost", 1000}});
    sell("s", 30, "2026-11-05T18:00:00.000Z", {{"unitPrice", 1500}});
    // Too few units to be a witness: the rest of the store triples its pace, counted as twice.
    sell("z", 2, "2026-10-25T18:00:00.000Z");
    sell("z", 6, "2026-11-05T18:00:00.000Z");
    // 24 received in the window, one delivery after it; 1 left on the shelf now, so 5 at the decision.
    run("INSERT INTO stock (product_id, quantity) VALUES ('s', 1)");
    run("INSERT INTO stock_movements (id, product_id, type, quantity, delta, balance, occurred_at) VALUES"
        " ('m1', 's', 'in', 24, 24, 29, '2026-11-02T18:00:00.000Z'),"
        " ('m2', 's', 'sale', 30, -30, -1, '2026-11-05T18:00:00.000Z'),"
        " ('m3', 's', 'in', 2, 2, 1, '2026-11-20T18:00:00.000Z'),"
        " ('m0', 's', 'in', 50, 50, 50, '2026-10-01T18:00:00.000Z')");

    EXPECT_EQ(measureAt("2026-12-15T18:00:00.000Z"), 1);
    const std::optional<MeasurementRow> row = measurementOf("k");
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->witness);
    EXPECT_EQ(row->conclusive, 1);
    // 20 expected, 30 sold, 5 on the shelf: 15 units the order made possible at 500 each.
    EXPECT_DOUBLE_EQ(row->baseline, 5.0);
    EXPECT_DOUBLE_EQ(row->actual, 30.0);
    EXPECT_EQ(row->value, 6136);
}

TEST_F(SiLearningStoreTest, findsTooFewUnitsInconclusive)
{
    addProduct("p", 2000, 1200);
    decide("k", "markdown", "p", "2026-12-01T18:00:00.000Z");
    sell("p", 3, "2026-11-20T18:00:00.000Z", {{"unitPrice", 2000}});
    sell("p", 1, "2026-12-03T18:00:00.000Z", {{"unitPrice", 1500}, {"promotion", "x"}});
    // Sales of another shape count for nothing and stop nothing.
    addHistory("odd", "sale.recorded", "2026-11-21T18:00:00.000Z",
               Json{{"lines", Json::array({"p", 4, Json{{"productId", 7}, {"quantity", 9}},
                                           Json{{"productId", "p"}, {"quantity", "9"}}})}});
    addHistory("no-lines", "sale.recorded", "2026-11-21T18:00:00.000Z", Json{{"lines", "p"}});
    run("INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload) VALUES"
        " ('text', 'sale.recorded', 'r1', 'u1', '2026-11-21T18:00:00.000Z', '{ruido')");

    EXPECT_EQ(measureAt("2026-12-15T18:00:00.000Z"), 1);
    const std::optional<MeasurementRow> row = measurementOf("k");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->conclusive, 0);
    EXPECT_EQ(row->value, 0);
    EXPECT_DOUBLE_EQ(row->baseline, 1.5);
    EXPECT_DOUBLE_EQ(row->actual, 1.0);
}

TEST_F(SiLearningStoreTest, listsTheNewestMeasurementsForTheServer)
{
    run("INSERT INTO si_measurements (key, product_id, kind, conclusive, value, baseline, actual,"
        " measured_at) VALUES ('old', 'a', 'markdown', 1, -40, 1, 1, '2026-12-01T00:00:00.000Z'),"
        " ('new', 'b', 'reorder', 0, 0, 1, 1, '2026-12-02T00:00:00.000Z')");

    const std::vector<Json> panel = learning.measuredForPanel();
    ASSERT_EQ(panel.size(), 2U);
    EXPECT_EQ(panel[0].dump(), R"({"key":"new","value":0,"status":"inconclusive"})");
    EXPECT_EQ(panel[1].dump(), R"({"key":"old","value":-40,"status":"measured"})");
}

TEST_F(SiLearningStoreTest, measuresABacklogAsItMeasuresEachDecisionAlone)
{
    addBacklog();
    const auto &keys = backlogKeys;
    const auto rowsNow = [this] { return backlogRows(); };
    ASSERT_EQ(measureAt("2026-12-15T18:00:00.000Z"), 4);
    const std::vector<std::optional<MeasurementRow>> together = rowsNow();
    ASSERT_TRUE(together[0] && together[2]);
    // After each order: 2 + 3 + 4 units of "a", its sale voided inside the window left out; 4 + 1 of
    // "c" and the 6 voided before its window opened.
    EXPECT_DOUBLE_EQ(together[0]->actual, 9.0);
    EXPECT_DOUBLE_EQ(together[2]->actual, 11.0);

    for (std::size_t index = 0; index < std::size(keys); ++index) {
        SCOPED_TRACE(keys[index]);
        run("DELETE FROM si_measurements");
        // The others measured already: this one is due alone.
        for (const char *other : keys) {
            if (other != keys[index]) {
                run(std::string("INSERT INTO si_measurements (key, product_id, kind, conclusive, value,"
                                " baseline, actual, measured_at) VALUES ('")
                    + other + "', 'x', 'reorder', 0, 0, 0, 0, '2026-12-15T18:00:00.000Z')");
            }
        }
        ASSERT_EQ(measureAt("2026-12-15T18:00:00.000Z"), 1);
        const std::optional<MeasurementRow> alone = measurementOf(keys[index]);
        ASSERT_TRUE(alone && together[index]);
        EXPECT_EQ(alone->conclusive, together[index]->conclusive);
        EXPECT_EQ(alone->value, together[index]->value);
        EXPECT_EQ(alone->baseline, together[index]->baseline);
        EXPECT_EQ(alone->actual, together[index]->actual);
        EXPECT_EQ(alone->witness, together[index]->witness);
    }
}

// Measured a slice at a time, a backlog saves the same rows as at once, one decision per slice at
// most; a measuring dropped between any two slices, a span's sales half read included, keeps what it
// saved and the next measures the rest, none twice.
TEST_F(SiLearningStoreTest, measuresABacklogInSlicesAsAtOnce)
{
    addBacklog();
    const Timestamp now = at("2026-12-15T18:00:00.000Z");
    ASSERT_EQ(learning.measureDecisions(now), 4);
    const std::vector<std::optional<MeasurementRow>> together = backlogRows();

    run("DELETE FROM si_measurements");
    SiMeasuring whole = learning.beginMeasuring(now);
    int sliceCount = 1;
    while (learning.measureNext(whole)) {
        ++sliceCount;
    }
    // The catalogue, four decisions and the sales of two spans, 28 and 47 days, a few days a slice.
    EXPECT_GT(sliceCount, 1 + 4 + 2 * 2);

    for (int dropAfter = 0; dropAfter <= sliceCount + 1; ++dropAfter) {
        SCOPED_TRACE(dropAfter);
        run("DELETE FROM si_measurements");
        SiMeasuring measuring = learning.beginMeasuring(now);
        int slices = 0;
        std::int64_t saved = 0;
        bool more = true;
        while (more && slices < dropAfter) {
            more = learning.measureNext(measuring);
            ++slices;
            const std::int64_t rows = scalar(connection(), "SELECT COUNT(*) FROM si_measurements");
            EXPECT_LE(rows - saved, 1);
            saved = rows;
        }
        EXPECT_EQ(more, dropAfter < sliceCount);
        EXPECT_EQ(learning.measureDecisions(now), 4 - saved);
        EXPECT_EQ(backlogRows(), together);
    }
}
