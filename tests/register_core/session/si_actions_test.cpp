/*
 * Follows suggestions from insight to decision: insights are gathered into a pending list, each
 * gets a key, and approving, dismissing or undoing it changes prices, promotions, orders,
 * decisions and the ledger. The fixture feeds its own insights through a source added to the
 * register; a test fills them, takes a suggestion and acts on it through SiActions. The register
 * keeps the pending list, shared by the SiActions objects over it, until something relevant is
 * recorded or its time runs out. Amounts are in centavos, so 2700 reads as $27.00 MXN. The clock
 * stands on Friday 7 March 2025, in ISO week 10.
 */
#include "data/intelligence/si_actions.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/events/event_projections.h"
#include "data/events/event_store_sqlite.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/intelligence/si_ledger.h"
#include "data/promotions/promotion_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/errors.h"
#include "domain/business/cashier.h"
#include "session/register_groups.h"
#include "support/local_zone.h"
#include "support/pulled_event.h"
#include "support/shop_register.h"
#include "support/sql_scalar.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

constexpr const char *milk = "p-leche";

// The reorder part is present even when the quantity is 0, which lets a test tell "nothing to
// order" from an insight that has no reorder.
SiInsight reorderOf(const char *productId, double quantity, qint64 impact = 10000)
{
    SiInsight insight;
    insight.kind = InsightKind::reorder;
    insight.productId = productId;
    insight.title = "Pide leche";
    insight.impact = impact;
    insight.reorder = SiReorder{};
    insight.reorder->quantity = quantity;
    return insight;
}

// Without a price the insight proposes no amount, and its suggestion kind then depends on its
// other fields, such as dropPromotions.
SiInsight repriceOf(const char *productId, std::optional<qint64> price,
                    InsightKind kind = InsightKind::belowCost)
{
    SiInsight insight;
    insight.kind = kind;
    insight.productId = productId;
    insight.title = "Pierdes dinero con la leche";
    insight.impact = 5000;
    insight.price = price;
    return insight;
}

// The usual call, 30 percent off with a promoPrice of 1750, matches milk's catalogue price: 2500 ×
// 0.7 = 1750. The days count includes today.
SiInsight markdownOf(const char *productId, int pct, qint64 promoPrice, int days)
{
    SiInsight insight;
    insight.kind = InsightKind::expiry;
    insight.productId = productId;
    insight.title = "Rebaja la leche";
    insight.impact = 3000;
    insight.promotion = SiPromotion{};
    insight.promotion->productId = productId;
    insight.promotion->discountPct = pct;
    insight.promotion->promoPrice = promoPrice;
    insight.promotion->days = days;
    return insight;
}

SiNewProduct newProduct(const char *id, const char *code, const char *description, qint64 price)
{
    SiNewProduct product;
    product.productId = id;
    product.code = code;
    product.description = description;
    product.price = price;
    return product;
}

// Carries no price, reorder, promotion or new product, so approving it only notes the decision.
// The subject need not be a product: "cliente:c1" and "cajero:k1" go in the same field.
SiInsight noticeOf(InsightKind kind, const char *subject)
{
    SiInsight insight;
    insight.kind = kind;
    insight.productId = subject;
    insight.title = "Aviso";
    insight.impact = 1000;
    return insight;
}

struct Suggestions : ::testing::Test
{
    Suggestions()
    {
        // The source hands out a copy of whatever insights holds at that moment and counts the
        // call, so gathered tells a new gathering from a reused list.
        shop.reg->siInsightSources().push_back([this](const SiGathering &) {
            ++gathered;
            return insights;
        });
    }

    // Objects are cheap to make anew because list, decisions and ledger belong to the register.
    // What lastReference() returns is read from the very object that approved, so tests that need
    // it keep that object.
    SiActions actions(SiRights rights = SiRights::decide)
    {
        return SiActions(siActionStoresOf(*shop.reg), rights);
    }

    // Week keys, markdown ends and the month of the ledger follow the local date, so the time is
    // handed over in local time.
    QDateTime now() const { return shop.clock.now().toDateTime().toLocalTime(); }

    // The first pending suggestion, gathered afresh.
    SiSuggestion only()
    {
        // The register may answer from the list it already holds. A loop that changes insights
        // gets the new ones here because the round before, or the setup of this one, recorded an
        // event that made the list stale.
        const auto list = actions().pendingCached(now());
        EXPECT_EQ(list->size(), 1u);
        return list->front();
    }

    qint64 count(const std::string &sql) { return scalar(shop.reg->database().connection(), sql); }
    qint64 events() { return count("SELECT count(*) FROM events"); }

    // Without a supplier a reorder is refused, so tests that expect an order call this first.
    void supply(const char *productId)
    {
        Supplier supplier;
        supplier.name = QStringLiteral("Lácteos del Valle");
        supplier.productIds = {QString::fromLatin1(productId)};
        shop.reg->suppliers().save(supplier);
    }

    // A product whose unit cost is its catalogue cost, since it never received stock.
    void addProduct(const char *id, qint64 price, qint64 cost)
    {
        ProductDraft draft;
        draft.id = QString::fromLatin1(id);
        // Dropping the "p-" gives the code, so "p-700" is described as "Producto 700", the name
        // the approval message then shows.
        draft.code = QString::fromLatin1(id).mid(2);
        draft.description = QStringLiteral("Producto ") + draft.code;
        draft.price = price;
        draft.cost = cost;
        shop.addProduct(draft);
    }

    LocalZone zone{"America/Mexico_City"};
    ShopRegister shop;
    std::vector<SiInsight> insights;
    int gathered = 0;
};

} // namespace

TEST_F(Suggestions, theListIsReusedUntilItsTimeRunsOutOrSomethingRelevantChanges)
{
    insights = {reorderOf(milk, 12)};
    SiActions suggestions = actions();
    const QDateTime start = now();
    const auto first = suggestions.pendingCached(start);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(gathered, 1);

    struct Step
    {
        const char *name;
        std::function<void()> change;
        qint64 secondsLater;
        bool gathersAgain;
    };
    Register &reg = *shop.reg;
    const Timestamp pulledAt = shop.clock.now();
    // Seconds count from start, not from the step before. The gatherings fall at 0, 300, 301 and
    // 303 s, so gathered runs 1, 2, 2, 3, 3, 4 over the steps after 299 s; from 301 s on the list
    // is too young to expire, and only what happened in the step can renew it.
    const Step steps[] = {
        {"299 s later", [] {}, 299, false},
        {"300 s later", [] {}, 300, true},
        {"a little earlier than the last gathering", [] {}, 300 - 299, false},
        {"an event recorded here", [&reg] { reg.settings().addDepartment(QStringLiteral("Lácteos"), 20); },
         301, true},
        {"a sale pulled from another register",
         [&reg, pulledAt] {
             reg.projectionsForPull().project(
                 pulledEvent(EventType::saleRecorded,
                             Json{{"saleId", "s-otra"}, {"lines", Json::array()}, {"total", 0}}, pulledAt),
                 EventOrigin::pulled);
         },
         302, false},
        {"a decision pulled from another register",
         [&reg, pulledAt] {
             reg.projectionsForPull().project(
                 pulledEvent(
                     EventType::siDecision,
                     Json{{"key", "other:p-x:2025-W10"}, {"productId", "p-x"}, {"decision", "dismissed"}},
                     pulledAt, QStringLiteral("register"), QStringLiteral("01pulleddecision00000000000")),
                 EventOrigin::pulled);
         },
         303, true},
    };
    int expected = 1;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // The change comes before the list is asked for, so a step that gathers again has noticed
        // it by itself; nothing tells the list to renew.
        step.change();
        suggestions.pendingCached(start.addSecs(step.secondsLater));
        expected += step.gathersAgain ? 1 : 0;
        EXPECT_EQ(gathered, expected);
    }
    // The memo belongs to the register: another object over it reads the same list.
    EXPECT_EQ(actions().pendingCached(start.addSecs(303)), suggestions.pendingCached(start.addSecs(303)));
}

TEST_F(Suggestions, keysTellKindsApartWithinTheWeekAndFollowTheLocalDate)
{
    const QTimeZone mexico("America/Mexico_City");
    // Sunday 22:00 in Mexico City is already Monday in UTC.
    const QDateTime sundayEvening(QDate(2025, 3, 9), QTime(22, 0), mexico);
    // An insight that brings its own key keeps it as it is, with no kind, product or week added.
    SiInsight ownKey = noticeOf(InsightKind::priceTestResult, milk);
    ownKey.key = "pricetest:p-leche:1";
    SiInsight addition = noticeOf(InsightKind::missingProduct, "p-nuevo");
    addition.newProduct = newProduct("p-nuevo", "750", "Nuevo", 100);
    struct Row
    {
        const char *name;
        SiInsight insight;
        const char *key;
    };
    // Sunday the 9th closes ISO week 10, while the UTC date is already in week 11; a key built
    // from UTC would start the new week six hours early.
    const Row rows[] = {
        {"markdown", markdownOf(milk, 30, 1750, 3), "markdown:p-leche:2025-W10"},
        {"reorder", reorderOf(milk, 12), "reorder:p-leche:2025-W10"},
        {"reprice by its value name", repriceOf(milk, 2700), "reprice:p-leche:2025-W10"},
        {"add product by its value name", addition, "addProduct:p-nuevo:2025-W10"},
        {"zone price by its insight kind", repriceOf(milk, 2700, InsightKind::zonePrice),
         "zonePrice:p-leche:2025-W10"},
        {"its own key", ownKey, "pricetest:p-leche:1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SiActions::keyOf(row.insight, sundayEvening), QString::fromLatin1(row.key));
    }
}

TEST_F(Suggestions, oneDecisionHidesEveryFindingOfItsKeyUntilTheNextWeek)
{
    // A cost increase and a sale below cost both suggest a new price, so both get the key
    // "reprice:p-leche:2025-W10".
    SiInsight other = repriceOf(milk, 2800, InsightKind::costIncrease);
    insights = {repriceOf(milk, 2700), other};
    SiActions suggestions = actions();
    const auto before = suggestions.pendingCached(now());
    ASSERT_EQ(before->size(), 2u);
    EXPECT_EQ(before->at(0).key, before->at(1).key);

    suggestions.dismiss(before->front());
    EXPECT_TRUE(suggestions.pendingCached(now())->empty());
    // Seven days later the key ends in W11, for which nothing is decided yet, so both findings
    // come back.
    EXPECT_EQ(suggestions.pendingCached(now().addDays(7))->size(), 2u);
}

TEST_F(Suggestions, aReorderOfNothingIsNoReorder)
{
    // The insight keeps its reorder part with 0 units, so the price must be what decides the kind.
    SiInsight priced = reorderOf(milk, 0);
    priced.price = 2700;
    SiInsight added = reorderOf(milk, 0);
    added.newProduct = newProduct("p-n", "1", "N", 1);
    SiInsight bundle = noticeOf(InsightKind::bundle, milk);
    bundle.promotion = SiPromotion{};
    bundle.promotion->kind = SiPromotionKind::bundle;
    // Has no price, but taking promotions off changes what the customer pays, so it ranks as a
    // reprice and not as a notice.
    SiInsight dropping = noticeOf(InsightKind::belowCost, milk);
    dropping.dropPromotions = true;
    struct Row
    {
        const char *name;
        SiInsight insight;
        SiSuggestionKind kind;
    };
    const Row rows[] = {
        {"ordered units", reorderOf(milk, 3), SiSuggestionKind::reorder},
        {"no units, a price", priced, SiSuggestionKind::reprice},
        {"no units, a new product", added, SiSuggestionKind::addProduct},
        {"no units at all", reorderOf(milk, 0), SiSuggestionKind::other},
        {"a markdown", markdownOf(milk, 30, 1750, 1), SiSuggestionKind::markdown},
        {"a bundle", bundle, SiSuggestionKind::other},
        {"promotions to drop", dropping, SiSuggestionKind::reprice},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(suggestionKindOf(row.insight), row.kind);
    }
}

TEST_F(Suggestions, belowCostKeepsItsWorthWhenTheShopDismissesItsKind)
{
    SiInsight belowCost = repriceOf(milk, 2700);
    belowCost.impact = 1001;
    belowCost.certainty = 0.5; // 500.5 rounds away from zero to 501
    SiInsight reorder = reorderOf(milk, 3, 1001);
    reorder.certainty = 0.5;
    // The weight of 0.6 is ignored for this kind: a sale below cost stays at 501 however often
    // such findings were dismissed.
    EXPECT_EQ(suggestionPriority(belowCost, 0.6), 501);
    // The worth is rounded before the weight is applied: 1001 × 0.5 gives 501, and 501 × 0.6 is
    // 300.6. Weighing the unrounded 500.5 would give 300.3, and so 300.
    EXPECT_EQ(suggestionPriority(reorder, 0.6), 301); // 300.6
    EXPECT_EQ(suggestionPriority(reorder, 1.4), 701); // 701.4
}

TEST_F(Suggestions, theWeatherReorderStandsForTheEngineOneAndPeopleAreForManagers)
{
    SiInsight weather = reorderOf("p-hielo", 20);
    weather.kind = InsightKind::weatherDemand;
    // Two of the five ask for p-hielo and count as one, which leaves four. The credit and cash
    // findings are about people, so a viewer is left with two.
    insights = {reorderOf(milk, 12), reorderOf("p-hielo", 8), weather,
                noticeOf(InsightKind::creditRisk, "cliente:c1"),
                noticeOf(InsightKind::cashShortage, "cajero:k1")};
    const auto managed = actions(SiRights::decide).pendingCached(now());
    ASSERT_EQ(managed->size(), 4u);
    EXPECT_EQ(std::count_if(managed->begin(), managed->end(),
                            [](const SiSuggestion &s) { return s.insight.productId == "p-hielo"; }),
              1);
    // Nothing was recorded since the manager's list was gathered, so this also shows that a list
    // already held does not reach a viewer with the findings about people in it.
    const auto viewed = actions(SiRights::view).pendingCached(now());
    ASSERT_EQ(viewed->size(), 2u);
    for (const SiSuggestion &suggestion : *viewed) {
        EXPECT_FALSE(isAboutPeople(suggestion.insight.kind));
    }
}

TEST_F(Suggestions, onlyOwnersAndAdministratorsDecide)
{
    insights = {repriceOf(milk, 2700)};
    const SiSuggestion suggestion = only();
    SiActions cashier = actions(siRightsOf(CashierRole::cashier));
    // Counted after the suggestion is taken, so an unchanged number means that no refused call
    // recorded an event, not even before it threw.
    const qint64 before = events();
    EXPECT_THROW(cashier.approve(suggestion), StateError);
    EXPECT_THROW(cashier.dismiss(suggestion), StateError);
    EXPECT_THROW(cashier.undo(suggestion, std::nullopt, std::nullopt), StateError);
    // The automatic run does not throw without the right to decide; it approves nothing and
    // reports 0.
    EXPECT_EQ(cashier.autoApprove(now()), 0);
    EXPECT_EQ(events(), before);
    EXPECT_EQ(shop.reg->catalog().findById(QString::fromLatin1(milk))->price, 2500);
    EXPECT_EQ(siRightsOf(CashierRole::admin), SiRights::decide);
    EXPECT_EQ(siRightsOf(CashierRole::owner), SiRights::decide);
}

TEST_F(Suggestions, aNoticeIsNotedAndItsDecisionTravels)
{
    SiInsight notice = noticeOf(InsightKind::peakHour, milk);
    // Ten characters over what the decision keeps: the event carries the first 300.
    notice.title = std::string(310, 'x');
    insights = {notice};
    SiActions suggestions = actions();
    const SiApproval result = suggestions.approve(only());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Anotado."));
    const std::vector<Event> recorded = shop.reg->events().unsent();
    const Event &decision = recorded.back();
    ASSERT_EQ(decision.type(), EventType::siDecision);
    // Comparing the text is stricter than comparing values, since 1000 and 1000.0 are equal as
    // JSON numbers but print differently.
    EXPECT_EQ(decision.payload().dump(), Json({{"key", "other:p-leche:2025-W10"},
                                               {"kind", "other"},
                                               {"productId", "p-leche"},
                                               {"decision", "approved"},
                                               {"title", std::string(300, 'x')},
                                               {"impact", 1000},
                                               {"insight", "peakHour"}})
                                             .dump());
    // A notice creates no order and no promotion, so its decision has nothing to refer to.
    EXPECT_EQ(count("SELECT count(*) FROM si_decisions WHERE reference IS NULL"), 1);
}

TEST_F(Suggestions, aRepriceSetsOrClearsTheBranchPriceAndUndoPutsTheOldOneBack)
{
    struct Row
    {
        const char *name;
        qint64 price;
        const char *message;
        bool overridden;
    };
    // Milk costs 2500 in the catalogue. Approving exactly that price removes the branch's own
    // price instead of storing an equal one, so later catalogue changes would reach the branch.
    const Row rows[] = {
        {"a new price", 2700, "Leche entera 1 L: precio en $27.00 MXN.", true},
        {"the catalogue's own price", 2500, "Leche entera 1 L: precio en $25.00 MXN.", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The branch sells at 26.00 before the approval.
        shop.reg->record(EventType::productBranchPrice, Json{{"productId", milk}, {"price", 2600}},
                         [this](const Event &event) { shop.reg->catalog().applyBranchPriceEvent(event); });
        insights = {repriceOf(milk, row.price)};
        SiActions suggestions = actions();
        const SiSuggestion suggestion = only();
        const SiApproval result = suggestions.approve(suggestion);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.message, QString::fromUtf8(row.message));
        const Product priced = *shop.reg->catalog().findById(QString::fromLatin1(milk));
        EXPECT_EQ(priced.price, row.price);
        // basePrice is the catalogue price and price is what the branch charges; they differ only
        // while the branch has a price of its own.
        EXPECT_EQ(priced.price != *priced.basePrice, row.overridden);

        ASSERT_TRUE(suggestions.canUndo(suggestion));
        // No price is passed in, so the 2600 must come from what the approval kept. It is the
        // branch's earlier price, not the catalogue's 2500, that returns.
        suggestions.undo(suggestion, std::nullopt, std::nullopt);
        EXPECT_EQ(shop.reg->catalog().findById(QString::fromLatin1(milk))->price, 2600);
        EXPECT_EQ(suggestions.pendingCached(now())->size(), 1u);
        // Undo removes the ledger entry as well, so the month's total no longer counts a price
        // change that was taken back.
        EXPECT_EQ(count("SELECT count(*) FROM si_ledger"), 0);
    }
}

TEST_F(Suggestions, approvingAPriceTestSellsAtTheTestPriceAndRemembersTheTest)
{
    SiInsight test = repriceOf(milk, 2600, InsightKind::priceTest);
    // The reference checked below joins these three values in this order, which lets the decision
    // alone tell what was tested.
    test.priceTest = SiPriceTest{2500, 2600, 14};
    insights = {test};
    SiActions suggestions = actions();
    ASSERT_TRUE(suggestions.approve(only()).ok);
    EXPECT_EQ(shop.reg->catalog().findById(QString::fromLatin1(milk))->price, 2600);
    EXPECT_EQ(count("SELECT count(*) FROM si_decisions WHERE decision = 'approved' AND product_id = 'p-leche'"
                    " AND reference = 'pricetest:2500:2600:14'"),
              1);
}

TEST_F(Suggestions, droppingPromotionsTakesOffOnlyThoseBelowCost)
{
    struct Row
    {
        const char *product;
        qint64 cost;
        bool switchedOff;
        const char *message;
    };
    // 3 for 20.00 sells each unit at 6.67.
    const Row rows[] = {
        {"p-700", 700, true, "Producto 700: promoción quitada."},
        {"p-600", 600, false, "Anotado."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.product);
        addProduct(row.product, 1000, row.cost);
        const QString productId = QString::fromLatin1(row.product);
        Promotion bundle;
        bundle.id = productId + QStringLiteral("-3x2000");
        bundle.productId = productId;
        bundle.quantity = 3;
        bundle.price = 2000;
        shop.reg->promotions().save(bundle);
        SiInsight dropping = noticeOf(InsightKind::belowCost, row.product);
        dropping.dropPromotions = true;
        insights = {dropping};
        SiActions suggestions = actions();
        const SiSuggestion suggestion = only();
        const SiApproval result = suggestions.approve(suggestion);
        EXPECT_EQ(result.message, QString::fromUtf8(row.message));
        EXPECT_EQ(shop.reg->promotions().activeFor(productId).empty(), row.switchedOff);

        // The undo must work in both cases: it switches the first bundle on again and leaves the
        // second one, never switched off, as it was.
        suggestions.undo(suggestion, std::nullopt, std::nullopt);
        EXPECT_FALSE(shop.reg->promotions().activeFor(productId).empty());
    }
}

TEST_F(Suggestions, aMarkdownRunsToTheEndOfItsLastLocalDay)
{
    struct Row
    {
        int days;
        QDate end;
        const char *message;
        // 23:59 in Mexico City (UTC−6).
        const char *experimentEnd;
    };
    // The clock stands at 2025-03-07 12:04 in Mexico City.
    const Row rows[] = {
        {1, QDate(2025, 3, 7), "Rebaja aplicada en la sucursal hasta el 7/3.", "2025-03-08T05:59:00.000Z"},
        {3, QDate(2025, 3, 9), "Rebaja aplicada en la sucursal hasta el 9/3.", "2025-03-10T05:59:00.000Z"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.days);
        SiInsight markdown = markdownOf(milk, 30, 1750, row.days);
        // A key for each case keeps them apart. With the usual "markdown:p-leche:2025-W10" the
        // first approval would already have decided the second.
        markdown.key = "rebaja-" + std::to_string(row.days);
        insights = {markdown};
        SiActions suggestions = actions();
        const SiApproval result = suggestions.approve(only());
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.message, QString::fromUtf8(row.message));
        const QString id = *suggestions.lastReference();
        // The promotion's id is "si-" followed by the suggestion's key, so the same suggestion
        // leads to the same promotion again.
        EXPECT_EQ(id, QStringLiteral("si-rebaja-%1").arg(row.days));
        const std::vector<Promotion> saved = shop.reg->promotions().all(QString::fromLatin1(milk));
        // The promotion of the case before is still saved for milk, so the one just made is looked
        // up by id.
        const auto promotion =
            std::find_if(saved.begin(), saved.end(), [&id](const Promotion &p) { return p.id == id; });
        ASSERT_NE(promotion, saved.end());
        // Today counts as the first day: one day from the 7th ends on the 7th, three days end on
        // the 9th.
        EXPECT_EQ(promotion->endsAt, row.end);
        EXPECT_EQ(promotion->price, 1750);
        EXPECT_EQ(promotion->origin, std::optional<QString>(QStringLiteral("si")));
        SQLite::Statement experiment(shop.reg->database().connection(),
                                     "SELECT ends_at FROM si_experiments WHERE id = ?");
        experiment.bind(1, id.toStdString());
        ASSERT_TRUE(experiment.executeStep());
        EXPECT_EQ(experiment.getColumn(0).getString(), std::string(row.experimentEnd));
    }
}

// A markdown's experiment succeeds when it sells what would otherwise expire: that many units, not
// half the stock, when the product has a risk of expiring; half the stock when it has none.
TEST_F(Suggestions, aMarkdownsExperimentAimsAtTheUnitsAtRiskOfExpiringElseHalfTheStock)
{
    addProduct("p-jabon", 2500, 1500);
    auto &connection = shop.reg->database().connection();
    // Written straight into the tables, without events. Both products hold 12 units, so only the
    // lot that expires can make their targets differ.
    connection.exec(
        "INSERT OR REPLACE INTO stock (product_id, quantity) VALUES ('p-leche', 12), ('p-jabon', 12)");
    // 8 of the milk's 12 litres expire the day after tomorrow; nothing sold, so those 8 are at risk.
    // The other 4 expire later and are not the markdown's to clear.
    connection.exec("INSERT INTO stock_lots (id, product_id, expires_at, received_at, quantity_in, remaining)"
                    " VALUES ('lote-1', 'p-leche', '2025-03-09', '2025-03-01T00:00:00Z', 8, 8)");
    struct Row
    {
        const char *productId;
        double target;
    };
    // Milk aims at the 8 units at risk. The soap has no lot, so it aims at 12 / 2 = 6.
    const Row rows[] = {{milk, 8.0}, {"p-jabon", 6.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.productId);
        SiInsight markdown = markdownOf(row.productId, 30, 1000, 2);
        markdown.key = std::string("rebaja-") + row.productId;
        insights = {markdown};
        SiActions suggestions = actions();
        ASSERT_TRUE(suggestions.approve(only()).ok);
        SQLite::Statement experiment(connection, "SELECT target_units FROM si_experiments WHERE id = ?");
        experiment.bind(1, suggestions.lastReference()->toStdString());
        ASSERT_TRUE(experiment.executeStep());
        EXPECT_DOUBLE_EQ(experiment.getColumn(0).getDouble(), row.target);
    }
}

TEST_F(Suggestions, aMarkdownOfAProductGoneFromTheCatalogueIsRefused)
{
    insights = {markdownOf("p-retirado", 30, 0, 2)};
    SiActions suggestions = actions();
    const qint64 before = events();
    SiApproveOptions stepped;
    // The price chosen on approval is given as 0 too, so the refusal must come from the missing
    // product and its message, with no event or promotion left behind.
    stepped.price = 0;
    const SiApproval result = suggestions.approve(only(), stepped);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("El producto ya no está en el catálogo."));
    EXPECT_EQ(events(), before);
    EXPECT_TRUE(shop.reg->promotions().all().empty());
}

TEST_F(Suggestions, undoingAMarkdownSwitchesItOffAndOffersItAgainHere)
{
    insights = {markdownOf(milk, 30, 1750, 3)};
    SiActions suggestions = actions();
    const SiSuggestion suggestion = only();
    ASSERT_TRUE(suggestions.approve(suggestion).ok);
    EXPECT_EQ(count("SELECT count(*) FROM si_ledger"), 1);
    // The second argument of undo names a purchase order and the third a promotion; a markdown has
    // only the latter.
    suggestions.undo(suggestion, std::nullopt, suggestions.lastReference());
    // The promotion is switched off, not deleted, which is why the second approval can find it and
    // switch it on.
    EXPECT_FALSE(shop.reg->promotions().all().front().active);
    EXPECT_EQ(count("SELECT count(*) FROM si_ledger"), 0);
    // In the event log the undo reads as a dismissal, yet this register lists the suggestion
    // again.
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE type = 'si.decision' AND payload LIKE '%dismissed%'"),
              1);
    EXPECT_EQ(suggestions.pendingCached(now())->size(), 1u);

    // Approved again in the same week: the same promotion, active again, and its first experiment.
    ASSERT_TRUE(suggestions.approve(suggestion).ok);
    EXPECT_TRUE(shop.reg->promotions().all().front().active);
    EXPECT_EQ(count("SELECT count(*) FROM si_experiments"), 1);
}

TEST_F(Suggestions, aReorderOrdersWhatWasAskedAndItsLedgerCountsIt)
{
    supply(milk);
    insights = {reorderOf(milk, 12)};
    SiActions suggestions = actions();
    SiApproveOptions five;
    // The insight proposes 12 units; the quantity chosen on approval wins, in the order as well as
    // in the ledger.
    five.quantity = 5;
    const SiApproval result = suggestions.approve(only(), five);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message,
              QStringLiteral("Orden OC-A-0001 para Lácteos del Valle en borrador: revísala y envíala."));
    const std::optional<PurchaseOrder> order =
        shop.reg->purchaseOrders().findById(*suggestions.lastReference());
    ASSERT_TRUE(order);
    EXPECT_DOUBLE_EQ(order->lines.front().quantity, 5);
    EXPECT_EQ(order->note, std::optional<QString>(QStringLiteral("Sales Intelligence")));
    // The ledger counts what was ordered, 5 units at milk's unit cost of 1800, so 9000 and not the
    // 21600 of the proposed 12.
    EXPECT_EQ(count("SELECT cost FROM si_ledger"), 5 * 1800);
}

TEST_F(Suggestions, aReorderWithoutSupplierRecordsNothing)
{
    insights = {reorderOf(milk, 12)};
    // A refused approval must not decide the key either, or the suggestion would vanish without an
    // order; a decision would show up as a new event.
    const qint64 before = events();
    const SiApproval result = actions().approve(only());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
              QStringLiteral("Este producto no tiene proveedor: agrégalo en su ficha para armar el pedido."));
    EXPECT_EQ(events(), before);
}

TEST_F(Suggestions, aKeyIsDecidedOnceHoweverManyAsk)
{
    supply(milk);
    insights = {reorderOf(milk, 12)};
    const SiSuggestion suggestion = only();
    // Both objects work on the same suggestion, taken before either decided, as two open screens
    // would hold it.
    SiActions screen = actions();
    SiActions products = actions();
    EXPECT_TRUE(screen.approve(suggestion).ok);
    // The later approval answers with ok false and the later dismissal does nothing, without an
    // exception. One order and one decision event remain.
    const SiApproval second = products.approve(suggestion);
    EXPECT_FALSE(second.ok);
    products.dismiss(suggestion);
    EXPECT_EQ(shop.reg->purchaseOrders().list().size(), 1u);
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE type = 'si.decision'"), 1);
}

TEST_F(Suggestions, undoOfAReceivedOrderIsRefusedBeforeAnythingChanges)
{
    supply(milk);
    insights = {reorderOf(milk, 4)};
    SiActions suggestions = actions();
    const SiSuggestion suggestion = only();
    ASSERT_TRUE(suggestions.approve(suggestion).ok);
    const PurchaseOrder order = *shop.reg->purchaseOrders().findById(*suggestions.lastReference());
    // Delivers the full draft of the order, so that it counts as completely received and can no
    // longer be cancelled.
    shop.reg->suppliers().recordDelivery(shop.reg->purchaseOrders().draftFor(order), nullptr, std::nullopt,
                                         DeliveryPayment{}, order.id);
    // Taken after the delivery, which may record events of its own; from here on the number must
    // stand still.
    const qint64 before = events();
    // A plain try is used because the text shown to the user is checked, not only the type of the
    // error.
    try {
        suggestions.undo(suggestion, order.id, std::nullopt);
        FAIL() << "undo went through";
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("La orden ya se recibió completa"));
    }
    EXPECT_EQ(events(), before);
    EXPECT_EQ(count("SELECT count(*) FROM si_ledger"), 1);
    // The key is still decided and the ledger entry still there, so undo checks the order before
    // it touches either.
    EXPECT_TRUE(shop.reg->siDecisions().decidedKeys().contains(suggestion.key));
}

TEST_F(Suggestions, anAddedProductLeavesTheCatalogueOnUndo)
{
    SiInsight missing = noticeOf(InsightKind::missingProduct, "p-nuevo");
    missing.newProduct = newProduct("p-nuevo", "7509", "Yogur natural", 1500);
    insights = {missing};
    SiActions suggestions = actions();
    const SiSuggestion suggestion = only();
    const SiApproval result = suggestions.approve(suggestion);
    EXPECT_EQ(
        result.message,
        QStringLiteral(
            "Yogur natural ya está en tu catálogo a $15.00 MXN. Falta capturar su costo y existencia."));
    EXPECT_EQ(shop.reg->catalog().findById(QStringLiteral("p-nuevo"))->price, 1500);
    // Moves the clock on so that the undo happens at a later time than the approval that added the
    // product.
    shop.clock.advanceSeconds(5);
    suggestions.undo(suggestion, std::nullopt, std::nullopt);
    EXPECT_FALSE(shop.reg->catalog().findById(QStringLiteral("p-nuevo")));
}

TEST_F(Suggestions, theAutomaticApprovalKeepsToThePolicyAndTheWeeksBudget)
{
    addProduct("p-agua", 1500, 1000);
    supply("p-agua");
    SiInsight costly = reorderOf("p-agua", 15, 1000); // 15,000
    SiInsight cheap = reorderOf("p-agua", 10, 900);   // 10,000
    // Both reorders are for the same product and would share one weekly key, so approving one
    // would decide the other. With keys of their own, only the budget can stop the second.
    cheap.key = "cheap";
    costly.key = "costly";
    cheap.certainty = costly.certainty = 0.95;
    // More certain than the reorders, and its family is set to "auto", but a price test is not
    // started without a person's approval.
    SiInsight studied = repriceOf("p-agua", 1550, InsightKind::priceTest);
    studied.certainty = 0.99;
    insights = {costly, cheap, studied};
    shop.reg->intelligence().saveAccess(Json{
        {"policy",
         {{"levels", {{"order", "auto"}, {"price", "auto"}}}, {"limits", {{"weeklyOrderBudget", 100000}}}}}});
    // An automatic order from Wednesday of the same week has already used 80,000 of the 100,000.
    SiLedger(shop.reg->database().connection())
        .insert(SiLedgerEntry{.key = QStringLiteral("earlier"),
                              .kind = QStringLiteral("reorder"),
                              .family = QStringLiteral("order"),
                              .impact = 0,
                              .automatic = true,
                              .approvedAt = shop.clock.now().plusDays(-2),
                              .cost = 80000,
                              .restore = std::nullopt});
    // The reorder worth more goes first: 80,000 + 15,000 = 95,000 fits. The cheaper one would
    // bring it to 105,000 and is left out. In the opposite order, cheap would fit and costly would
    // not.
    EXPECT_EQ(actions().autoApprove(now()), 1);
    EXPECT_EQ(count("SELECT count(*) FROM si_ledger WHERE key = 'costly' AND auto = 1"), 1);
    // Only the earlier entry is found; cheap never got one.
    EXPECT_EQ(count("SELECT count(*) FROM si_ledger WHERE key IN ('cheap', 'earlier')"), 1);
}

TEST_F(Suggestions, draftAndNotifyFamiliesAreNeverApprovedAlone)
{
    supply(milk);
    SiInsight sure = reorderOf(milk, 1);
    // Full certainty and a supplier at hand leave the family's level as the only thing that can
    // hold the order back.
    sure.certainty = 1.0;
    insights = {sure};
    for (const char *level : {"draft", "notify"}) {
        SCOPED_TRACE(level);
        shop.reg->intelligence().saveAccess(Json{{"policy", {{"levels", {{"order", level}}}}}});
        EXPECT_EQ(actions().autoApprove(now()), 0);
    }
    EXPECT_TRUE(shop.reg->purchaseOrders().list().empty());
}

TEST_F(Suggestions, aMalformedPulledDecisionIsSkippedAndThePullGoesOn)
{
    const EventProjections &projections = shop.reg->projectionsForPull();
    const Timestamp at = shop.clock.now();
    // The decision lacks a productId. It must be passed over without an exception, because one
    // thrown here would keep the events after it from being stored.
    EXPECT_NO_THROW(projections.project(
        pulledEvent(EventType::siDecision, Json{{"key", "k-roto"}, {"decision", "approved"}}, at),
        EventOrigin::pulled));
    projections.project(pulledEvent(EventType::siDecision,
                                    Json{{"key", "k-bueno"}, {"productId", "p1"}, {"decision", "dismissed"}},
                                    at, QStringLiteral("register"),
                                    QStringLiteral("01pulledgood000000000000000")),
                        EventOrigin::pulled);
    const QSet<QString> decided = shop.reg->siDecisions().decidedKeys();
    EXPECT_FALSE(decided.contains(QStringLiteral("k-roto")));
    EXPECT_TRUE(decided.contains(QStringLiteral("k-bueno")));
}

TEST_F(Suggestions, theMonthsLedgerAndTheLastThirtyDaysOfDecisions)
{
    SiActions suggestions = actions();
    // Asked before anything is approved, the total is 0 and not an error.
    EXPECT_EQ(suggestions.recoveredThisMonth(now()), 0); // no ledger yet
    insights = {noticeOf(InsightKind::peakHour, milk), repriceOf(milk, std::nullopt, InsightKind::slowStock)};
    // Makes this one a reprice. Without it both would be plain notices about milk with the key
    // "other:p-leche:2025-W10", and deciding one would decide both.
    insights[1].dropPromotions = true;
    const auto pending = suggestions.pendingCached(now());
    ASSERT_EQ(pending->size(), 2u);
    suggestions.approve(pending->at(0));
    suggestions.dismiss(pending->at(1));
    // The two are worth 1000 and 5000, so the expected sum is read from the suggestion that was
    // approved, whichever the list puts first. The dismissed one adds nothing.
    EXPECT_EQ(suggestions.recoveredThisMonth(now()), pending->at(0).insight.impact);
    // Dismissals count here although they leave the ledger's total alone: decided is approved plus
    // dismissed.
    const SiDecisionCounts counts = suggestions.followed(now());
    EXPECT_EQ(counts.approved, 1);
    EXPECT_EQ(counts.dismissed, 1);
    EXPECT_EQ(counts.decided, 2);
    // From the first of next month, this month's approvals no longer count.
    EXPECT_EQ(suggestions.recoveredThisMonth(QDateTime(QDate(2025, 4, 1), QTime(0, 0))), 0);
}
