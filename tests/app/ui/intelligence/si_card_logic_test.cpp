/*
 * Holds the suggestion cards to exact Spanish texts, numbers, heights and filter results, without
 * making a window. Small builders fill a suggestion, a product view or a lot with the data a case
 * needs; the tests adjust it and pass it to the free functions, or to an IntelligenceLogic where
 * something must be remembered. That logic keeps the user's steps, the chosen filter and the done
 * rows between calls, so a step has to come before the value or edit that reads it. Lot dates are
 * counted from a fixed day, so no result hangs on the clock.
 */
#include "ui/intelligence/si_card_logic.h"

#include "ui/intelligence/intelligence_logic.h"

#include <gtest/gtest.h>

namespace {

// Amounts are whole cents, so 1200 reads "$12.00 MXN". The tests hand this over as the formatter,
// which makes each expected amount a plain division by 100 with two decimals.
QString moneyText(qint64 cents)
{
    return QStringLiteral("$%1 MXN").arg(double(cents) / 100.0, 0, 'f', 2);
}

// The key is made of the two kinds alone, so suggestions alike in both share it: markdownAt(30)
// and markdownAt(5) differ only in their percentage.
SiSuggestion suggestionOf(SiSuggestionKind kind, InsightKind insightKind = InsightKind::belowCost)
{
    SiSuggestion suggestion;
    suggestion.key = QStringLiteral("k-") + QString::number(int(kind)) + QString::number(int(insightKind));
    suggestion.kind = kind;
    suggestion.insight.kind = insightKind;
    suggestion.insight.productId = "p-leche";
    return suggestion;
}

// The promotion is optional, so emplace() has to create it before the percentage is written. A
// test that needs the promotional price adds it afterwards.
SiSuggestion markdownAt(int pct)
{
    SiSuggestion suggestion = suggestionOf(SiSuggestionKind::markdown, InsightKind::expiry);
    suggestion.insight.promotion.emplace().discountPct = pct;
    return suggestion;
}

// The proposed price, in cents. suggestionOf() alone leaves it unset, which gives a reprice that
// has nothing to step.
SiSuggestion repriceAt(qint64 price)
{
    SiSuggestion suggestion = suggestionOf(SiSuggestionKind::reprice);
    suggestion.insight.price = price;
    return suggestion;
}

// Only the quantity is set. Tests that need the order day or the days left write them through `->`
// into the reorder created here.
SiSuggestion reorderOf(double quantity)
{
    SiSuggestion suggestion = suggestionOf(SiSuggestionKind::reorder, InsightKind::reorder);
    suggestion.insight.reorder.emplace().quantity = quantity;
    return suggestion;
}

StockLot lotOf(double remaining, const QDate &expiresAt)
{
    StockLot lot;
    lot.productId = QStringLiteral("p-leche");
    lot.remaining = remaining;
    lot.expiresAt = expiresAt;
    return lot;
}

// Price and cost are in cents and the margin comes from the two: 1000 against 750 is 25 %. A view
// left as it is here reads in pieces and shows its stock; unit, lots and stockKept are changed by
// the tests that need them.
SiProductView milkAt(qint64 price, double stock, qint64 cost)
{
    SiProductView view;
    view.exists = true;
    view.price = price;
    view.stock = stock;
    view.cost = cost;
    return view;
}

// One line for the whole list lets a single comparison cover the wording, the order and the
// absence of further facts.
QString facts(const std::vector<SiFact> &list)
{
    return siFactsLine(list);
}

} // namespace

TEST(SiCardStepper, stepsWithinTheKindsBoundsAndShowsTheNumberInItsUnit)
{
    struct Row
    {
        const char *name;
        SiSuggestion suggestion;
        std::vector<int> steps;
        const char *expected;
    };
    // A step is 5 points for a markdown, 100 cents for a reprice and one piece for a reorder: 30 +
    // 5 + 5 is 40, and 1200 − 3 × 100 is 900. A step past a bound lands on the bound: 150 − 100
    // would be 50, so the price becomes 100 and the second step changes nothing.
    const std::vector<Row> rows{
        {"markdown up twice", markdownAt(30), {1, 1}, "40 %"},
        {"markdown never under 5", markdownAt(5), {-1}, "5 %"},
        {"markdown never over 90", markdownAt(90), {1}, "90 %"},
        {"reprice down three times", repriceAt(1200), {-1, -1, -1}, "$9.00 MXN"},
        {"reprice never under 1.00", repriceAt(150), {-1, -1}, "$1.00 MXN"},
        {"reorder never under one piece", reorderOf(1), {-1}, "1 pz"},
        {"reorder up", reorderOf(12), {1, 1}, "14 pz"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own logic, because the markdown rows share one key, as do the reprice
        // rows and the reorder rows. Steps of one row must not reach the next.
        IntelligenceLogic logic(true);
        for (const int direction : row.steps) {
            logic.step(row.suggestion, direction);
        }
        const std::optional<double> value = logic.value(row.suggestion);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(siValueText(row.suggestion.kind, *value, moneyText), QString::fromUtf8(row.expected));
    }
}

TEST(SiCardStepper, kindsWithoutANumberHaveNoStepper)
{
    IntelligenceLogic logic(true);
    SiSuggestion other = suggestionOf(SiSuggestionKind::other, InsightKind::slowStock);
    // The step is taken before the check, to show that it does not create a value for a kind that
    // has none.
    logic.step(other, 1);
    EXPECT_FALSE(logic.value(other).has_value());
    EXPECT_FALSE(logic.value(suggestionOf(SiSuggestionKind::reprice)).has_value()) << "no proposed price";
    EXPECT_FALSE(siApproveLabel(other).has_value());
}

TEST(SiCardApproval, sendsOnlyWhatTheUserStepped)
{
    IntelligenceLogic logic(true);
    const SiSuggestion markdown = markdownAt(30);
    // With no step taken the result exists, but both its members are empty: a price or quantity
    // travels only when the user changed it. The 2500 is the product's current price in cents.
    const std::optional<SiApprovalValues> untouched = siApprovalValues(markdown, logic.edit(markdown), 2500);
    ASSERT_TRUE(untouched.has_value());
    EXPECT_FALSE(untouched->price.has_value());
    EXPECT_FALSE(untouched->quantity.has_value());

    // Two steps take 30 % to 40 %, and the approval carries the price that results, not the
    // percentage.
    logic.step(markdown, 1);
    logic.step(markdown, 1);
    const std::optional<SiApprovalValues> stepped = siApprovalValues(markdown, logic.edit(markdown), 2500);
    ASSERT_TRUE(stepped.has_value());
    EXPECT_EQ(stepped->price, 1500) << "2500 × 60 / 100";

    // A product gone from the catalogue cannot be marked down from a price of nothing.
    EXPECT_FALSE(siApprovalValues(markdown, logic.edit(markdown), std::nullopt).has_value());

    // A reorder does not depend on the product's price, so the nullopt that stopped the markdown
    // does not stop this one. 4 + 1 gives 5.
    const SiSuggestion reorder = reorderOf(4);
    logic.step(reorder, 1);
    const std::optional<SiApprovalValues> ordered =
        siApprovalValues(reorder, logic.edit(reorder), std::nullopt);
    ASSERT_TRUE(ordered.has_value());
    EXPECT_EQ(ordered->quantity, 5.0);
    EXPECT_FALSE(ordered->price.has_value());
}

TEST(SiCardFacts, writesEachFactOnlyWhenItsDataIsThere)
{
    const QDate today(2026, 3, 10);
    const SiProductView milk = milkAt(1000, 6, 750);
    SiSuggestion reorder = reorderOf(4);
    reorder.insight.reorder->daysUntilOrder = 0;
    // 85.5 % must read 86 %; cutting the decimals would give 85.
    reorder.insight.certainty = 0.855;
    // One number for each of 14 days. 10 + 11 is 21, which is 1.5 a day, and two entries are above
    // zero. The first and the last day are the ones filled, so losing either end would change the
    // total.
    QList<double> sold(14, 0.0);
    sold[0] = 10;
    sold[13] = 11;
    const std::vector<SiFact> all = siWhyFacts(reorder, milk, sold, today, moneyText);
    EXPECT_EQ(facts(all),
              QStringLiteral("Quedan 6 pz · Venta al día 1.5 pzas · Pide en hoy · Precio $10.00 MXN · "
                             "Margen 25 % · Certeza 86 %"));
    EXPECT_EQ(siSalesLine(sold),
              QStringLiteral("Vendió 21 pzas en 2 semanas (1.5 al día) · 2 de 14 días con venta"));
    EXPECT_EQ(siSalesLine(QList<double>(14, 0.0)), QStringLiteral("Sin ventas en las últimas 2 semanas."));

    struct Row
    {
        const char *name;
        int daysUntilOrder;
        qint64 cost;
        int lotDays;
        const char *expectedPart;
        bool present;
    };
    // A lot is still named at 30 days and no longer at 31, nor once its date has passed. A cost of
    // 0 counts as unknown: taken as a number, it would read as a margin of 100 %.
    const std::vector<Row> rows{
        {"order in one day, as the title's \"mañana\"", 1, 750, 40, "Pide en mañana", true},
        {"order in three days", 3, 750, 40, "Pide en 3 días", true},
        {"no cost, no margin", 0, 0, 40, "Margen", false},
        {"lot tomorrow", 0, 750, 1, "Caducan 3 pzas en 1 día", true},
        {"lot in 30 days", 0, 750, 30, "Caducan 3 pzas en 30 días", true},
        {"lot 31 days away", 0, 750, 31, "Caducan", false},
        {"lot expired three days ago", 0, 750, -3, "Caducan", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row changes copies, so the day and cost of one row do not carry over to the next.
        SiSuggestion suggestion = reorder;
        suggestion.insight.reorder->daysUntilOrder = row.daysUntilOrder;
        SiProductView product = milk;
        product.cost = row.cost;
        // The second lot is empty and expires today, ahead of the future lots in the table. It has
        // to be passed over, or the line would speak of 0 pieces today in place of the 3.
        product.lots = {lotOf(3, today.addDays(row.lotDays)), lotOf(0, today)};
        const QString line = facts(siWhyFacts(suggestion, product, std::nullopt, today, moneyText));
        EXPECT_EQ(line.contains(QString::fromUtf8(row.expectedPart)), row.present) << line.toStdString();
    }
}

// An expired lot ahead of one still to come: the card speaks of the lot that can still be saved, and
// no figure counts days below zero.
TEST(SiCardFacts, theLotThatExpiresFirstIsTheFirstNotExpiredYet)
{
    const QDate today(2026, 3, 10);
    SiProductView cream = milkAt(3000, 9, 2000);
    // By date alone the lot of 1 would come first, at −3 days. The line must name the 8 pieces
    // instead, and the search for a minus sign catches a negative count in any of the facts.
    cream.lots = {lotOf(1, today.addDays(-3)), lotOf(8, today.addDays(2))};
    const QString line = facts(siWhyFacts(suggestionOf(SiSuggestionKind::other, InsightKind::expiry), cream,
                                          std::nullopt, today, moneyText));
    EXPECT_TRUE(line.contains(QStringLiteral("Caducan 8 pzas en 2 días"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1Char('-'))) << line.toStdString();
}

// Cheese sold by the kilo never reads in pieces: its stock, daily sale, lots, two weeks and the
// stepper's order all say kilos (litres as "L").
TEST(SiCardFacts, aProductSoldByWeightReadsInItsUnit)
{
    const QDate today(2026, 3, 10);
    SiSuggestion reorder = reorderOf(6);
    reorder.insight.reorder->daysUntilOrder = 0;
    SiProductView cheese = milkAt(18000, 2.5, 12000);
    cheese.unit = QStringLiteral("kg");
    cheese.lots = {lotOf(1.5, today.addDays(3))};
    // 0.5 + 1.0 is 1.5 kg, and over 14 days 0.107, shown as 0.1. The margin is 6000 of 18000, so
    // 33 %.
    QList<double> sold(14, 0.0);
    sold[0] = 0.5;
    sold[13] = 1.0;
    // siKeyFacts() leaves out the order day, the price and the certainty, so the margin closes the
    // line.
    const QString line = facts(siKeyFacts(siWhyFacts(reorder, cheese, sold, today, moneyText)));
    EXPECT_EQ(line,
              QStringLiteral("Quedan 2.5 kg · Venta al día 0.1 kg · Caducan 1.5 kg en 3 días · Margen 33 %"));
    EXPECT_EQ(siSalesLine(sold, cheese.unit),
              QStringLiteral("Vendió 1.5 kg en 2 semanas (0.1 al día) · 2 de 14 días con venta"));
    EXPECT_EQ(siValueText(SiSuggestionKind::reorder, 6, moneyText, cheese.unit), QStringLiteral("6 kg"));
    // A gram over six kilos trims to the six, never to a bare point.
    cheese.stock = 6.001;
    EXPECT_TRUE(facts(siWhyFacts(reorder, cheese, sold, today, moneyText))
                    .startsWith(QStringLiteral("Quedan 6 kg · ")));
    EXPECT_EQ(siValueText(SiSuggestionKind::reorder, 4, moneyText, QStringLiteral("liter")),
              QStringLiteral("4 L"));
}

// Cheese that sold 0.6 kg in two weeks does sell: its pace reads 0.04 kg, not 0.0. Its prices are by
// the kilo, and stock already gone lasts no days ("Quedan" says it); stock about to go lasts less
// than a day, not "0.0 días".
TEST(SiCardFacts, sayWhatTheirFactsSupport)
{
    const QDate today(2026, 3, 10);
    SiSuggestion reorder = reorderOf(6);
    reorder.insight.reorder->daysUntilOrder = 0;
    reorder.insight.reorder->daysLeft = 0.0;
    SiProductView cheese = milkAt(18000, 0, 12000);
    cheese.unit = QStringLiteral("kg");
    QList<double> sold(14, 0.0);
    // 0.6 / 14 is 0.043, which one decimal would show as 0.0, so the pace takes a second one. The
    // 0.014 further down is 0.001 a day and takes three.
    sold[3] = 0.6;
    EXPECT_EQ(facts(siWhyFacts(reorder, cheese, sold, today, moneyText)),
              QStringLiteral("Quedan 0 kg · Venta al día 0.04 kg · Pide en hoy · Precio $180.00 MXN/kg · "
                             "Margen 33 % · Certeza 80 %"));
    sold[3] = 0.014;
    // The stock is still 0; it is daysLeft above zero that brings the "Alcanza" fact back. At one
    // decimal 0.04 would read 0.0, hence the words instead of a number.
    reorder.insight.reorder->daysLeft = 0.04;
    EXPECT_EQ(facts(siKeyFacts(siWhyFacts(reorder, cheese, sold, today, moneyText))),
              QStringLiteral("Quedan 0 kg · Venta al día 0.001 kg · Alcanza menos de un día · Margen 33 %"));

    SiSuggestion markdown = markdownAt(20);
    // The promotional price reads "Queda en" and the insight's own price "Precio sugerido". Both
    // take the "/kg" from the product's unit.
    markdown.insight.promotion->promoPrice = 14400;
    markdown.insight.price = 15000;
    const QString marked = facts(siWhyFacts(markdown, cheese, std::nullopt, today, moneyText));
    EXPECT_TRUE(marked.contains(QStringLiteral("Queda en $144.00 MXN/kg · Precio sugerido $150.00 MXN/kg")))
        << marked.toStdString();
    EXPECT_TRUE(facts(siWhyFacts(markdown, milkAt(1000, 6, 750), std::nullopt, today, moneyText))
                    .contains(QStringLiteral("Precio $10.00 MXN · ")))
        << "a piece's price has no unit";
}

// A kit's sales move its components and with inventory off nothing moves stock: the card shows no
// count nor lot of such a product.
TEST(SiCardFacts, stockNobodyCountsShowsNoStockFacts)
{
    const QDate today(2026, 3, 10);
    SiProductView kit = milkAt(1000, 0, 750);
    // Five days is well inside the 30 in which a lot is named, so stockKept alone is what hides
    // it. The daily sale, 14 / 14 = 1.0, and the price do not rest on a count and stay.
    kit.lots = {lotOf(2, today.addDays(5))};
    kit.stockKept = false;
    const SiSuggestion bundle = suggestionOf(SiSuggestionKind::other, InsightKind::bundle);
    EXPECT_EQ(facts(siWhyFacts(bundle, kit, QList<double>(14, 1.0), today, moneyText)),
              QStringLiteral("Venta al día 1.0 pzas · Precio $10.00 MXN · Margen 25 % · Certeza 80 %"));
}

TEST(SiCardFacts, theStripShowsTheFirstFourKeyFactsAndAlwaysTheCertaintyOtherwise)
{
    const QDate today(2026, 3, 10);
    SiSuggestion reorder = reorderOf(4);
    // 2.25 reads 2.3. Stock, daily sale, days left and lot take the four places, so the 25 %
    // margin, fifth in line, is dropped.
    reorder.insight.reorder->daysLeft = 2.25;
    SiProductView milk = milkAt(1000, 6, 750);
    milk.lots = {lotOf(2, today.addDays(5))};
    const QList<double> sold(14, 1.0);
    EXPECT_EQ(
        facts(siKeyFacts(siWhyFacts(reorder, milk, sold, today, moneyText))),
        QStringLiteral("Quedan 6 pz · Venta al día 1.0 pzas · Alcanza 2.3 días · Caducan 2 pzas en 5 días"));
    // An empty product view and no sales leave no key fact at all, and then the certainty stands
    // in so that the strip is not blank.
    const SiSuggestion about = suggestionOf(SiSuggestionKind::other, InsightKind::creditRisk);
    EXPECT_EQ(facts(siKeyFacts(siWhyFacts(about, SiProductView{}, std::nullopt, today, moneyText))),
              QStringLiteral("Certeza 80 %"));
}

TEST(SiScreenTexts, countTheApprovalsInTheirOwnWords)
{
    // The verb changes with the count as well as the noun, so one and several are each written
    // out. Turning autonomy on with nothing applied drops the count altogether.
    EXPECT_EQ(siAutoApprovedToast(1), QStringLiteral("1 sugerencia se aprobó sola (autoaprobación)."));
    EXPECT_EQ(siAutoApprovedToast(3), QStringLiteral("3 sugerencias se aprobaron solas (autoaprobación)."));
    EXPECT_EQ(siAutonomyDoneToast(true, 0), QStringLiteral("Manejo autónomo encendido."));
    EXPECT_EQ(siAutonomyDoneToast(true, 1),
              QStringLiteral("Manejo autónomo encendido: 1 recomendación aplicada."));
    EXPECT_EQ(siAutonomyDoneToast(true, 2),
              QStringLiteral("Manejo autónomo encendido: 2 recomendaciones aplicadas."));
    EXPECT_EQ(siAutonomyDoneToast(false, 0), QStringLiteral("Manejo autónomo apagado."));
    // An empty list has no mean, and a dash takes its place.
    EXPECT_EQ(siMeanCertaintyText({}), QStringLiteral("—"));
}

TEST(SiScreenFilters, customerFindingsShowUnderCollectAndAllOnly)
{
    struct Row
    {
        const char *name;
        SiSuggestion suggestion;
        std::vector<SiShow> shows;
    };
    // The kind and the insight's kind are matched separately: the lapsed customer shows under
    // markdown for the first and under collect for the second. The new product fits neither sort
    // of filter and shows under all alone.
    const std::vector<Row> rows{
        {"credit risk",
         suggestionOf(SiSuggestionKind::other, InsightKind::creditRisk),
         {SiShow::all, SiShow::collect}},
        {"lapsed customer as a markdown",
         suggestionOf(SiSuggestionKind::markdown, InsightKind::lapsedCustomer),
         {SiShow::all, SiShow::markdown, SiShow::collect}},
        {"new product",
         suggestionOf(SiSuggestionKind::addProduct, InsightKind::missingProduct),
         {SiShow::all}},
        {"reorder", reorderOf(2), {SiShow::all, SiShow::order}},
        {"reprice", repriceAt(900), {SiShow::all, SiShow::price}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Going through the options themselves also checks the filters a row does not list. An
        // option added later is expected not to match until a row names it.
        for (const SiShowOption &option : siShowOptions()) {
            const bool expected =
                std::find(row.shows.begin(), row.shows.end(), option.show) != row.shows.end();
            EXPECT_EQ(siMatches(option.show, row.suggestion), expected) << option.label.toStdString();
        }
    }
}

TEST(SiScreenFilters, aDismissedSuggestionListsAsADoneRowUnderItsOwnFilter)
{
    IntelligenceLogic logic(true);
    const SiSuggestionList pending{reorderOf(3)};
    // The logic keeps this done row through the three filters below, while the pending list is
    // passed in at each call. The false marks a suggestion that was not applied.
    logic.addDone(SiDone{markdownAt(20), QStringLiteral("Descartada"), false, std::nullopt});
    struct Row
    {
        SiShow show;
        std::size_t cards;
        std::size_t rows;
    };
    for (const Row &row : {Row{SiShow::all, 1, 1}, Row{SiShow::markdown, 0, 1}, Row{SiShow::order, 1, 0}}) {
        logic.setShow(row.show);
        const std::vector<SiListItem> items = logic.visible(pending);
        const auto done =
            std::size_t(std::count_if(items.begin(), items.end(), [](auto item) { return item.done; }));
        // Cards are whatever is left once the done rows are taken out, so the two counts together
        // account for the whole list.
        EXPECT_EQ(items.size() - done, row.cards);
        EXPECT_EQ(done, row.rows);
    }
}

TEST(SiScreenLayout, heightsFollowTheWidthBands)
{
    struct Row
    {
        int width;
        int card;
        int open;
        int done;
    };
    // 500 and 501 sit on either side of the narrow band's edge; the other edge lies somewhere
    // between 1100 and 1280. Opening a card adds 104 in the wider bands and 150 in the narrow one,
    // where a done row also grows from 52 to 64.
    for (const Row &row :
         {Row{1280, 112, 216, 52}, Row{1100, 170, 274, 52}, Row{501, 170, 274, 52}, Row{500, 210, 360, 64}}) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(siCardHeight(row.width, false), row.card);
        EXPECT_EQ(siCardHeight(row.width, true), row.open);
        EXPECT_EQ(siDoneHeight(row.width), row.done);
    }
}

TEST(SiScreenUndo, passesTheReferenceAsTheKindsOwnId)
{
    // A done row has a single reference, and the suggestion's kind decides which id it becomes: a
    // promotion for a markdown, an order for a reorder.
    const SiUndoReferences markdown =
        siUndoReferences(SiDone{markdownAt(20), {}, true, QStringLiteral("promo-1")});
    EXPECT_EQ(markdown.promotionId, QStringLiteral("promo-1"));
    EXPECT_FALSE(markdown.orderId.has_value());
    const SiUndoReferences order = siUndoReferences(SiDone{reorderOf(2), {}, true, QStringLiteral("po-1")});
    EXPECT_EQ(order.orderId, QStringLiteral("po-1"));
    // The reference is there but the flag is false, so nothing was applied and no id may come out
    // to be undone.
    const SiUndoReferences dismissed =
        siUndoReferences(SiDone{reorderOf(2), {}, false, QStringLiteral("po-1")});
    EXPECT_FALSE(dismissed.orderId.has_value());
}
