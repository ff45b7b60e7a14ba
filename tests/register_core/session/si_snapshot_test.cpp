/*
 * Checks the JSON body that SiActions::snapshot builds from a register's insights, its branch
 * sales history and an optional learner. The fixture fixes the clock and the time zone and
 * registers a source that hands out the insights vector, so a test fills that vector or calls
 * branchSale before it calls snapshot(). Expected values are written out in full, which pins
 * rounding, clamping and the keys left out as well as the plain fields.
 */
#include "data/intelligence/si_snapshot.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_actions.h"
#include "session/register_groups.h"
#include "support/local_zone.h"
#include "support/shop_register.h"
#include "support/test_events.h"

#include <gtest/gtest.h>

namespace {

Timestamp snapshotTime(const char *iso)
{
    return Timestamp::parseIso(QString::fromLatin1(iso));
}

// Certainty is 1.0 unless a test changes it, so the impact carries through without scaling and a
// test can add up plain impacts.
SiInsight snapshotInsight(InsightKind kind, std::string productId, qint64 impact)
{
    SiInsight insight;
    insight.kind = kind;
    insight.productId = std::move(productId);
    insight.title = "Aviso";
    insight.impact = impact;
    insight.certainty = 1.0;
    return insight;
}

// The days are taken as given, even outside the range the snapshot sends, so that the clamping can
// be tested.
SiInsight snapshotMarkdown(const char *productId, int days)
{
    SiInsight insight = snapshotInsight(InsightKind::expiry, productId, 3000);
    insight.promotion = SiPromotion{};
    insight.promotion->productId = productId;
    insight.promotion->discountPct = 20;
    insight.promotion->promoPrice = 2000;
    insight.promotion->days = days;
    return insight;
}

// Two certainties exist here: the insight's own stays 1.0, while the proposal's may be absent. The
// snapshot's fallback for an absent one is thus visible.
SiInsight snapshotReorder(const char *productId, std::optional<double> certainty)
{
    SiInsight insight = snapshotInsight(InsightKind::reorder, productId, 1000);
    insight.reorder = SiReorder{};
    insight.reorder->quantity = 12;
    insight.reorder->certainty = certainty;
    return insight;
}

// A null method or an empty tendered leaves its key out altogether instead of writing a JSON null,
// which is how a payment without that detail is simulated.
Json snapshotPayment(const char *method, std::optional<qint64> tendered)
{
    Json json{{"amount", 5000}};
    if (method != nullptr) {
        json["method"] = method;
    }
    if (tendered) {
        json["tendered"] = *tendered;
    }
    return json;
}

struct SnapshotTest : ::testing::Test
{
    SnapshotTest()
    {
        // Every age in these tests is measured from this instant, so moving it shifts which sales
        // fall inside the 28 days.
        shop.clock.set(snapshotTime("2024-03-12T18:00:00Z"));
        // The lambda reads the member when the source is called, not now, so insights added later
        // by the test body are still seen.
        shop.reg->siInsightSources().push_back([this](const SiGathering &) { return insights; });
    }

    SiSnapshot snapshot(const SiSnapshotLearner &learn = {})
    {
        // The moment is passed as local time, which makes the result depend on the zone member;
        // generatedAt must nevertheless come out in UTC.
        return SiActions(siActionStoresOf(*shop.reg), SiRights::decide)
            .snapshot(shop.clock.now().toDateTime().toLocalTime(), learn);
    }

    // A sale of another register of the branch, as the branch history keeps it.
    void branchSale(const char *occurredAt, Json payload)
    {
        const Event event =
            events.make(EventType::saleRecorded, std::move(payload), snapshotTime(occurredAt));
        shop.reg->intelligence().applyFromBranch(event, QStringLiteral("b1"), QStringLiteral("r1"));
    }

    // Returns the first match, so product ids must be unique within a test. A product that was not
    // sent gives a null Json, which equals none of the expected objects or numbers.
    Json suggestionFor(const Json &body, const std::string &productId)
    {
        for (const Json &suggestion : body["suggestions"]) {
            if (suggestion["productId"] == productId) {
                return suggestion;
            }
        }
        return Json();
    }

    // Declared before shop, so it is constructed first and destroyed last, and the register lives
    // entirely within this zone.
    LocalZone zone{"America/Mexico_City"};
    ShopRegister shop;
    // Events are made as register r2, while branchSale applies them with r1, which is what makes
    // them another register's sales.
    TestEvents events{QStringLiteral("b1"), QStringLiteral("r2")};
    std::vector<SiInsight> insights;
};

} // namespace

TEST_F(SnapshotTest, sendsTheFirstTwoHundredSuggestionsButCountsThemAll)
{
    for (int index = 0; index < 250; ++index) {
        // Remainders 3 and 4 both become bundles, which count in the total impact but in none of
        // the three separate sums.
        const InsightKind kind = index % 5 == 0   ? InsightKind::expiry
                                 : index % 5 == 1 ? InsightKind::stockout
                                 : index % 5 == 2 ? InsightKind::belowCost
                                                  : InsightKind::bundle;
        insights.push_back(snapshotInsight(kind, "p-" + std::to_string(index), 1000 + index));
    }

    const Json body = snapshot().body;

    // Must stop the test on failure, since priorities.back() below needs a non-empty list.
    ASSERT_EQ(body["suggestions"].size(), 200u);
    // Highest priority first; the 50 lowest are left out.
    std::vector<qint64> priorities;
    for (const Json &suggestion : body["suggestions"]) {
        priorities.push_back(suggestion["priority"].get<qint64>());
    }
    // Ascending when read from the back means descending from the front; equal neighbours are
    // allowed.
    EXPECT_TRUE(std::is_sorted(priorities.rbegin(), priorities.rend()));
    EXPECT_GT(priorities.back(), 0);
    qint64 all = 0;
    qint64 expiry = 0;
    qint64 stockout = 0;
    qint64 below = 0;
    // Sums over all 250, not the 200 sent: the total is 281125, expiry 56125, stockout 56175 and
    // below cost 56225. Adding up only the sent suggestions would give less.
    for (int index = 0; index < 250; ++index) {
        all += 1000 + index;
        expiry += index % 5 == 0 ? 1000 + index : 0;
        stockout += index % 5 == 1 ? 1000 + index : 0;
        below += index % 5 == 2 ? 1000 + index : 0;
    }
    EXPECT_EQ(body["indicators"], (Json{{"impact", all},
                                        {"atRisk", stockout},
                                        {"waste", expiry},
                                        {"loss", below},
                                        {"rebajas", {{"evaluated", 0}, {"succeeded", 0}}}}));
    // Collects the keys in iteration order, so the order of the top-level sections is checked
    // along with their names.
    std::vector<std::string> keys;
    for (const auto &item : body.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"generatedAt", "indicators", "suggestions", "ledger",
                                              "measured", "learned"}));
    EXPECT_EQ(body["generatedAt"], "2024-03-12T18:00:00.000Z");
}

TEST_F(SnapshotTest, eachSuggestionCarriesItsProposalInTheServersLimits)
{
    // The title is one character over its limit of 300 and gets cut, while a detail of 1000 passes
    // whole. Certainty 0.875 is 87.5 percent and rounds up to 88, and 500 * 0.875 = 437.5 becomes
    // an expected value of 438.
    SiInsight longText = snapshotInsight(InsightKind::bundle, "p-texto", 500);
    longText.title = std::string(301, 'a');
    longText.detail = std::string(1000, 'b');
    longText.certainty = 0.875;
    SiInsight added = snapshotInsight(InsightKind::missingProduct, "p-nuevo", 700);
    // The empty fourth field must vanish from the JSON rather than appear as null.
    added.newProduct = SiNewProduct{"p-nuevo", "750", "Atole", std::nullopt, 1500};
    SiInsight test = snapshotInsight(InsightKind::priceTest, "p-prueba", 700);
    test.priceTest = SiPriceTest{2050, 2100, 14};
    // The price beside the price test is what yields the reprice block checked at the end, so this
    // one insight carries two proposals.
    test.price = 2100;
    // Days 0 and 90 lie outside the range and come back as 1 and 60. A reorder without its own
    // certainty gives 99, not 100, and 0.954 gives 95.
    insights = {snapshotMarkdown("p-corto", 0),
                snapshotMarkdown("p-largo", 90),
                snapshotReorder("p-sin", std::nullopt),
                snapshotReorder("p-con", 0.954),
                longText,
                added,
                test};

    const Json body = snapshot().body;

    EXPECT_EQ(suggestionFor(body, "p-corto")["promotion"],
              (Json{{"promoPrice", 2000}, {"days", 1}, {"discountPct", 20}}));
    EXPECT_EQ(suggestionFor(body, "p-corto")["certainty"], 99);
    EXPECT_EQ(suggestionFor(body, "p-largo")["promotion"]["days"], 60);
    EXPECT_EQ(suggestionFor(body, "p-sin")["certainty"], 99);
    EXPECT_EQ(suggestionFor(body, "p-con")["certainty"], 95);
    EXPECT_EQ(suggestionFor(body, "p-con")["reorder"], (Json{{"quantity", 12.0}}));
    const Json text = suggestionFor(body, "p-texto");
    EXPECT_EQ(text["title"].get<std::string>().size(), 300u);
    EXPECT_EQ(text["detail"].get<std::string>().size(), 1000u);
    EXPECT_EQ(text["confidence"], 88);
    EXPECT_EQ(text["expectedValue"], 438);
    EXPECT_EQ(text["kind"], "other");
    EXPECT_EQ(text["family"], "promotion");
    // A bundle without a proposal has a confidence but no certainty key.
    EXPECT_FALSE(text.contains("certainty"));
    EXPECT_EQ(suggestionFor(body, "p-nuevo")["newProduct"],
              (Json{{"productId", "p-nuevo"}, {"code", "750"}, {"description", "Atole"}, {"price", 1500}}));
    const Json priced = suggestionFor(body, "p-prueba");
    EXPECT_EQ(priced["priceTest"], (Json{{"base", 2050}, {"test", 2100}, {"days", 14}}));
    EXPECT_EQ(priced["reprice"], (Json{{"price", 2100}, {"dropPromotions", false}}));
    EXPECT_EQ(priced["insight"], "priceTest");
}

TEST_F(SnapshotTest, learnsHowTheLastFourWeeksWerePaid)
{
    branchSale("2024-03-11T15:00:00Z",
               Json{{"payments", Json::array({snapshotPayment("cash", 2000), snapshotPayment("card", {})})}});
    branchSale(
        "2024-03-10T15:00:00Z",
        Json{{"payments", Json::array({snapshotPayment(nullptr, 1000), snapshotPayment("transfer", {})})}});
    // The text entry is not a payment and is passed over, yet its sale still counts, so sales28 is
    // 3.
    branchSale("2024-03-09T15:00:00Z",
               Json{{"payments", Json::array({snapshotPayment("cash", 50000), "no es un pago"})}});
    // Older than 28 days: not read.
    branchSale("2024-02-10T15:00:00Z", Json{{"payments", Json::array({snapshotPayment("card", {})})}});

    const Json learned = snapshot().body["learned"];

    EXPECT_EQ(learned["sales28"], 3);
    // Five payments of equal amount remain: two marked cash, one without a method that counts as
    // cash, one card and one transfer. That gives 3/5 = 60, 20 and 20.
    EXPECT_EQ(learned["paymentMix"], (Json{{"cash", 60}, {"card", 20}, {"transfer", 20}}));
    // The tendered 1000 gets no entry, so 2000 and 50000 share the whole at 50 each.
    EXPECT_EQ(learned["bills"], (Json{{"2000", 50}, {"50000", 50}}));
}

TEST_F(SnapshotTest, anUnreadableSaleIsSkippedAndCountedWhileTheOthersCount)
{
    branchSale("2024-03-11T15:00:00Z", Json{{"payments", Json::array({snapshotPayment("card", {})})}});
    // Written straight into the table, because the payload has to be valid JSON that is an array
    // instead of an object. It lies within the 28 days, so it is read and then skipped.
    SQLite::Statement spoil(
        shop.reg->database().connection(),
        "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload)"
        " VALUES ('roto', 'sale.recorded', 'r2', 'u', '2024-03-11T16:00:00.000Z', '[1]')");
    spoil.exec();

    const SiSnapshot snapshot = this->snapshot();

    EXPECT_EQ(snapshot.skipped, 1);
    // The full 100 shows that the skipped row does not enter the divisor.
    EXPECT_EQ(snapshot.body["learned"]["paymentMix"], (Json{{"card", 100}}));
}

TEST_F(SnapshotTest, withoutRecentSalesTheLearnedTablesAreEmpty)
{
    const Json learned = snapshot().body["learned"];
    EXPECT_EQ(learned, (Json{{"sales28", 0}, {"paymentMix", Json::object()}, {"bills", Json::object()}}));
}

TEST_F(SnapshotTest, carriesWhatTheLearningStepsJudgedAndMeasured)
{
    QDateTime askedAt;
    // The learner is handed the same local moment as the snapshot; its counts go to the indicators
    // and its measured list to a section of its own.
    const SiSnapshot snapshot = this->snapshot([&askedAt](const QDateTime &now) {
        askedAt = now;
        return SiSnapshotLearning{.experimentsEvaluated = 4,
                                  .experimentsSucceeded = 3,
                                  .measured = {{QStringLiteral("reorder:p1:2024-W10"), 7500, true},
                                               {QStringLiteral("markdown:p2:2024-W09"), 0, false}}};
    });

    EXPECT_EQ(askedAt, shop.clock.now().toDateTime().toLocalTime());
    EXPECT_EQ(snapshot.body["indicators"]["rebajas"], (Json{{"evaluated", 4}, {"succeeded", 3}}));
    // The flag of each entry becomes a status: true gives measured, false gives inconclusive, and
    // the inconclusive one is still sent with its value 0.
    EXPECT_EQ(snapshot.body["measured"],
              Json::parse(R"([{"key": "reorder:p1:2024-W10", "value": 7500, "status": "measured"},
                              {"key": "markdown:p2:2024-W09", "value": 0, "status": "inconclusive"}])"));
}
