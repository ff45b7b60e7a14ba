/*
 * Tests the catalogue's logic without any widgets: which answers the query accepts, how the quick
 * list is ordered and cached, and how offers, stock figures and suggestions are worded or chosen.
 * Rankings and the clock are passed in as functions, so the tests put simple, predictable ones in
 * their place. The query is told what is wanted first and offered answers later, and it accepts an
 * answer only if it belongs to the present request.
 */
#include "ui/sale/catalogue/catalogue_query.h"

#include "ui/sale/catalogue/catalogue_texts.h"
#include "ui/sale/catalogue/quick_list_ranking.h"
#include "ui/sale/catalogue/sale_suggestions.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

// The id doubles as the description. The default price is above zero because a product priced 0 is
// passed over as a suggestion.
Product queryProduct(const QString &id, qint64 price = 1000)
{
    Product made;
    made.id = id;
    made.description = id;
    made.price = price;
    return made;
}

QStringList queryIdsOf(const std::vector<Product> &products)
{
    QStringList ids;
    for (const Product &p : products) {
        ids << p.id;
    }
    return ids;
}

std::vector<Product> manyProducts(int count)
{
    std::vector<Product> products;
    products.reserve(count);
    for (int i = 0; i < count; ++i) {
        products.push_back(queryProduct(QStringLiteral("p%1").arg(i)));
    }
    return products;
}

} // namespace

TEST(CatalogueQuery, dropsAnAnswerForATextThatIsNoLongerTyped)
{
    CatalogueQuery query;
    const std::optional<QString> first = query.searchFor(QStringLiteral("le"));
    // The text comes back trimmed, and that trimmed form is the key an answer must carry to be
    // accepted.
    const std::optional<QString> second = query.searchFor(QStringLiteral(" leche "));
    ASSERT_EQ(second, QStringLiteral("leche"));
    EXPECT_TRUE(query.acceptSearch(*second, {queryProduct(QStringLiteral("leche entera"))}));
    // The answer to "le" arrives after the one to "leche". It is refused although it holds a
    // product that matches the newer text, and the accepted results stay as they were.
    EXPECT_FALSE(query.acceptSearch(
        *first, {queryProduct(QStringLiteral("lenteja")), queryProduct(QStringLiteral("leche"))}));
    EXPECT_EQ(queryIdsOf(query.results()), QStringList{QStringLiteral("leche entera")});
}

TEST(CatalogueQuery, dropsAnAnswerForADepartmentNoLongerChosen)
{
    CatalogueQuery query;
    query.selectDepartment(QStringLiteral("Lácteos"));
    query.selectDepartment(QStringLiteral("Abarrotes"));
    // The choice moved on to Abarrotes before this answer came, so the answer is dropped and
    // cannot replace the right one.
    EXPECT_FALSE(query.acceptDepartment(QStringLiteral("Lácteos"), {queryProduct(QStringLiteral("yogur"))}));
    EXPECT_TRUE(query.acceptDepartment(QStringLiteral("Abarrotes"), {queryProduct(QStringLiteral("arroz"))}));
    EXPECT_EQ(queryIdsOf(query.results()), QStringList{QStringLiteral("arroz")});
    // Going back to no department returns false and also empties the results, so the last
    // department's products do not linger.
    EXPECT_FALSE(query.selectDepartment(std::nullopt));
    EXPECT_TRUE(query.results().empty());
}

TEST(CatalogueQuery, gridShowsSearchAnswersAsTheyCameAndRanksTheRest)
{
    // Ranks by reversing, so it shows whether the ranking was applied.
    const ProductRanking reverse = [](const std::vector<Product> &candidates, const QStringList &) {
        return std::vector<Product>(candidates.rbegin(), candidates.rend());
    };
    const std::vector<Product> pool = manyProducts(100);
    CatalogueQuery query;

    const std::vector<Product> idle = query.gridResults(pool, {}, reverse);
    // The cut to 60 comes after the ranking: reversing 100 products puts p99 first, while cutting
    // first would have started the list at p59.
    ASSERT_EQ(idle.size(), 60U);
    EXPECT_EQ(idle.front().id, QStringLiteral("p99"));

    query.searchFor(QStringLiteral("p"));
    query.acceptSearch(QStringLiteral("p"), manyProducts(3));
    // The reversing ranking would have given p2, p1, p0, so the order shown proves that search
    // answers skip it.
    EXPECT_EQ(queryIdsOf(query.gridResults(pool, {}, reverse)),
              (QStringList{QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2")}));

    // The typed text has to go first, so that the grid is then fed by the department's answer and
    // not by the search.
    query.clearCapture();
    query.selectDepartment(QStringLiteral("Abarrotes"));
    query.acceptDepartment(QStringLiteral("Abarrotes"), manyProducts(70));
    const std::vector<Product> department = query.gridResults(pool, {}, reverse);
    // 70 is above the idle limit of 60, so a cut would show here.
    EXPECT_EQ(department.size(), 70U) << "a department is ranked but never cut";
    EXPECT_EQ(department.front().id, QStringLiteral("p69"));
}

// Orders by what sold, ties in candidate order, as the engine does.
QuickListRanking::Order bySold(const QMap<QString, int> &sold)
{
    // The map is captured by reference: it must outlive the returned function, and a later change
    // to it counts in the next ranking. The result holds positions in the list of ids, not the ids
    // themselves.
    return [&sold](const QStringList &ids, const QStringList &) {
        std::vector<std::size_t> order(static_cast<std::size_t>(ids.size()));
        std::iota(order.begin(), order.end(), std::size_t{0});
        // A stable sort is what keeps ties in candidate order. An id missing from the map counts
        // as 0 sold.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return sold.value(ids[static_cast<qsizetype>(a)]) > sold.value(ids[static_cast<qsizetype>(b)]);
        });
        return order;
    };
}

TEST(QuickListRanking, ordersAsRankedAndRanksOncePerCartCatalogueAndHour)
{
    QMap<QString, int> sold{{QStringLiteral("p2"), 5}, {QStringLiteral("p1"), 5}, {QStringLiteral("p0"), 1}};
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // The clock reads the test's own variable, so moving that variable moves the time the ranking
    // sees.
    QuickListRanking ranking(bySold(sold), [&now] { return now; });
    std::vector<Product> pool = manyProducts(4);
    // A second p1 in the pool must still come out only once.
    pool.push_back(queryProduct(QStringLiteral("p1")));

    // p1 and p2 tie at 5 and keep their pool order, p0 follows with 1, and p3 comes last with no
    // sales.
    EXPECT_EQ(queryIdsOf(ranking.rank(pool, {})), (QStringList{QStringLiteral("p1"), QStringLiteral("p2"),
                                                               QStringLiteral("p0"), QStringLiteral("p3")}));
    ranking.rank(pool, {});
    // The same pool and cart within the same hour are answered from the stored order.
    EXPECT_EQ(ranking.computations(), 1);

    // A cart that now holds p0 is a different one and costs the second computation.
    ranking.rank(pool, {QStringLiteral("p0")});
    ranking.rank(pool, {QStringLiteral("p0"), QStringLiteral("p0")});
    EXPECT_EQ(ranking.computations(), 2) << "a product on two lines is one cart";
    now = now.addSecs(3600);
    ranking.rank(pool, {QStringLiteral("p0")});
    EXPECT_EQ(ranking.computations(), 3);
    // The new figure alone does not reach a stored order. catalogueChanged() drops that order, and
    // the next ranking puts p3 first with 9 against 5.
    sold[QStringLiteral("p3")] = 9;
    ranking.catalogueChanged();
    EXPECT_EQ(ranking.rank(pool, {QStringLiteral("p0")}).front().id, QStringLiteral("p3"));
}

TEST(QuickListRanking, keepsTheGivenOrderWhenTheRankingFails)
{
    struct Row
    {
        const char *name;
        QuickListRanking::Order order;
    };
    // A usable order for three products names 0, 1 and 2 once each. Each row breaks that in one
    // way: an exception, too few positions, a repeated position, or position 3, which is out of
    // range.
    const Row rows[] = {
        {"throws",
         [](const QStringList &, const QStringList &) -> std::vector<std::size_t> {
             throw std::runtime_error("roto");
         }},
        {"leaves a product out",
         [](const QStringList &, const QStringList &) {
             return std::vector<std::size_t>{2, 1};
         }},
        {"names one twice",
         [](const QStringList &, const QStringList &) {
             return std::vector<std::size_t>{2, 2, 0};
         }},
        {"names one past the end",
         [](const QStringList &, const QStringList &) {
             return std::vector<std::size_t>{3, 1, 0};
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QuickListRanking ranking(row.order, [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000); });
        // The fallback is the complete list as given. Using {2, 1} in part would have lost p0, and
        // an exception let through would have ended the test.
        EXPECT_EQ(queryIdsOf(ranking.rank(manyProducts(3), {QStringLiteral("p1")})),
                  (QStringList{QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2")}));
    }
}

TEST(ProductPromoTexts, wordsEachKindOfOffer)
{
    struct Row
    {
        const char *name;
        PromotionKind kind;
        double quantity;
        qint64 price;
        std::optional<int> from, to;
        const char *longText, *shortText;
    };
    // Every row is measured against a normal price of 2000. For one unit at 1800 the saving is 200
    // of 2000, or 10 %; at 1850 it is 7.5 %, written as 8 %. At 2000 nothing is saved, so the
    // wording falls back to "Desde". Hours appear only in the long text.
    const Row rows[] = {
        {"percentage", PromotionKind::fromQuantity, 1, 1800, {}, {}, "10 % OFF · $18.00 MXN", "10 % OFF"},
        {"percentage rounds halves up",
         PromotionKind::fromQuantity,
         1,
         1850,
         {},
         {},
         "8 % OFF · $18.50 MXN",
         "8 % OFF"},
        {"from six units",
         PromotionKind::fromQuantity,
         6,
         1500,
         {},
         {},
         "Desde 6 a $15.00 MXN c/u",
         "Desde 6 a $15.00 MXN"},
        {"one unit, not cheaper",
         PromotionKind::fromQuantity,
         1,
         2000,
         {},
         {},
         "Desde 1 a $20.00 MXN c/u",
         "Desde 1 a $20.00 MXN"},
        {"bundle with hours", PromotionKind::bundle, 3, 5000, 8, 12,
         "Lleva 3 por $50.00 MXN · de 8:00 a 12:00", "3 × $50.00 MXN"},
        {"fractional quantity",
         PromotionKind::fromQuantity,
         1.5,
         1500,
         {},
         {},
         "Desde 1.5 a $15.00 MXN c/u",
         "Desde 1.5 a $15.00 MXN"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Promotion promotion;
        promotion.kind = row.kind;
        promotion.quantity = row.quantity;
        promotion.price = row.price;
        promotion.hourFrom = row.from;
        promotion.hourTo = row.to;
        const PromoTexts texts = productPromoTexts(promotion, 2000, QStringLiteral("MXN"));
        EXPECT_EQ(texts.longText, QString::fromUtf8(row.longText));
        EXPECT_EQ(texts.shortText, QString::fromUtf8(row.shortText));
    }
}

TEST(StockText, writesWholeFiguresAsIntegersAndTrimsTheRest)
{
    // Figures keep up to three decimals: 0.125 stays whole, while 2.0004 becomes 2. A tiny
    // negative such as -0.0004 must come out as "0" without a minus sign.
    const std::pair<double, const char *> rows[] = {{2.5, "2.5"},     {3, "3"},      {0.0004, "0"},
                                                    {0.125, "0.125"}, {2.0004, "2"}, {-3, "-3"},
                                                    {12, "12"},       {1.5, "1.5"},  {-0.0004, "0"}};
    for (const auto &[quantity, expected] : rows) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(stockText(quantity), QString::fromUtf8(expected));
    }
}

TEST(SaleSuggestions, slotsFollowTheWindowWidth)
{
    // The pairs sit on both sides of each limit: 900 gives three slots and 901 four, 1100 still
    // four and 1101 five. At 500 the layout is a strip with six.
    const std::pair<int, int> rows[] = {{900, 3}, {901, 4}, {1100, 4}, {1101, 5}, {500, 6}};
    for (const auto &[width, expected] : rows) {
        SCOPED_TRACE(width);
        EXPECT_EQ(suggestionSlots(width).count, expected);
        EXPECT_EQ(suggestionSlots(width).strip, width <= 500);
    }
}

TEST(SaleSuggestions, skipWhatIsInTheCartAndWhatHasNoPrice)
{
    std::vector<Product> pool{queryProduct(QStringLiteral("free"), 0), queryProduct(QStringLiteral("a")),
                              queryProduct(QStringLiteral("b")), queryProduct(QStringLiteral("c")),
                              queryProduct(QStringLiteral("d"))};
    const ProductRanking asGiven = [](const std::vector<Product> &candidates, const QStringList &) {
        return candidates;
    };
    // A width of 900 has three slots. Leaving out the free product and b, which is in the cart,
    // leaves exactly a, c and d.
    EXPECT_EQ(queryIdsOf(chooseSuggestions(pool, {QStringLiteral("b")}, asGiven, 900)),
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
    // Five slots are open at this width, but only the free product is outside the cart, so the
    // list is empty and not padded.
    EXPECT_TRUE(chooseSuggestions(
                    pool,
                    {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
                    asGiven, 1200)
                    .empty());
    EXPECT_TRUE(chooseSuggestions({}, {}, asGiven, 1200).empty());
}

TEST(SaleSuggestions, quickActionsKeepTheirOwnOrderWhateverTheShellGives)
{
    // The tools come in the opposite order to the one expected, with one that is no quick action
    // among them. They carry no labels, so the texts checked below are supplied by quickActions()
    // itself.
    const std::vector<SaleAction> tools{{.id = QStringLiteral("price_checker")},
                                        {.id = QStringLiteral("reports")},
                                        {.id = QStringLiteral("common_product")}};
    const std::vector<QuickAction> row = quickActions(tools);
    // Stops the test on a wrong size, since the next lines index both entries.
    ASSERT_EQ(row.size(), 2U);
    EXPECT_EQ(row[0].wideLabel, QStringLiteral("Producto común"));
    EXPECT_EQ(row[1].wideLabel, QStringLiteral("Verificar precio"));
    EXPECT_EQ(row[1].compactLabel, QStringLiteral("Precio"));
}
