/*
 * Checks the short hint shown beside a product and the two caches that keep a table from reading
 * its sources for every row. A pending suggestion decides the cell first; without one, the stock
 * and then the expiry dates of the lots may supply it. The fixture holds those sources as plain
 * members that a test fills before asking. Time comes from a fake clock, so the limits can be
 * tested to the microsecond.
 */
#include "ui/products/product_si.h"

#include "data/stock/stock_types.h"
#include "support/fake_clock.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// The price is in cents, and it matters even where a label does not show it: a product priced 0
// gets no stock warning.
Product siProduct(const QString &id, qint64 price)
{
    Product product;
    product.id = id;
    product.description = QStringLiteral("Producto ") + id;
    product.price = price;
    return product;
}

SiSuggestion suggestionOf(const QString &productId, SiSuggestionKind kind, int priority)
{
    SiSuggestion suggestion;
    suggestion.insight.productId = productId.toStdString();
    suggestion.kind = kind;
    suggestion.priority = priority;
    // The key joins id and priority, so suggestions for one product can be told apart as long as
    // their priorities differ.
    suggestion.key = QStringLiteral("%1:%2").arg(productId).arg(priority);
    return suggestion;
}

// Pending suggestions, stock and lots the test sets, with a count of the reads of the pending list.
class SiCacheTest : public ::testing::Test
{
protected:
    // Each call gives a new cache that has read nothing yet. Its sources look at the fixture's
    // members when they are asked, so a change made later is seen at the next read. A product
    // missing from the stock table counts as having 5, which keeps the warning for empty stock out
    // of tests that are not about it.
    SiCache cache()
    {
        return SiCache(SiCacheSources{.pending =
                                          [this](Timestamp) {
                                              ++pendingReads;
                                              return pending;
                                          },
                                      .stockOf = [this](const QString &id) { return stock.value(id, 5); },
                                      .lotsOf = [this](const QString &id) { return lots.value(id); },
                                      .moneyCode =
                                          [](qint64 cents) {
                                              return QStringLiteral("$%1 MXN").arg(
                                                  static_cast<double>(cents) / 100.0, 0, 'f', 2);
                                          }},
                       clock);
    }

    // Lots are dated from the fake clock's local day, so a lot that expires in 15 days does so
    // whenever the test runs.
    QDate today() const { return clock.now().toDateTime().toLocalTime().date(); }

    FakeClock clock;
    std::vector<SiSuggestion> pending;
    QHash<QString, double> stock;
    QHash<QString, std::vector<StockLot>> lots;
    int pendingReads = 0;
};

TEST_F(SiCacheTest, aSuggestionGivesItsLabelAndDetailByKind)
{
    SiSuggestion markdown = suggestionOf(QStringLiteral("m"), SiSuggestionKind::markdown, 9);
    // The promotion is optional and empty at first; emplace() creates it and gives access to its
    // discount in one step.
    markdown.insight.promotion.emplace().discountPct = 20;
    SiSuggestion whole = suggestionOf(QStringLiteral("w"), SiSuggestionKind::reorder, 8);
    whole.insight.reorder.emplace().quantity = 3.0;
    SiSuggestion half = suggestionOf(QStringLiteral("h"), SiSuggestionKind::reorder, 7);
    half.insight.reorder.emplace().quantity = 2.5;
    // Both of the next two are of the reprice kind, and the price alone tells them apart: with one
    // the label names the new price, without one it speaks of ending a promotion.
    SiSuggestion raise = suggestionOf(QStringLiteral("r"), SiSuggestionKind::reprice, 6);
    raise.insight.price = 2750;
    const SiSuggestion drop = suggestionOf(QStringLiteral("d"), SiSuggestionKind::reprice, 5);
    const SiSuggestion add = suggestionOf(QStringLiteral("a"), SiSuggestionKind::addProduct, 4);
    pending = {markdown, whole, half, raise, drop, add};
    struct Row
    {
        const char *id;
        SiCellKind kind;
        const char *label;
        const char *detail;
    };
    const Row rows[] = {{"m", SiCellKind::markdown, "Rebajar 20 %", "Rebajar 20 %"},
                        {"w", SiCellKind::order, "Pedir 3 pzas", "Pedir 3"},
                        {"h", SiCellKind::order, "Pedir 2.5 pzas", "Pedir 2.5"},
                        {"r", SiCellKind::price, "Subir a $27.50 MXN", "Subir precio"},
                        {"d", SiCellKind::price, "Quitar promoción", "Quitar promo"}};
    SiCache cells = cache();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        const std::optional<SiProductCell> cell = cells.cell(siProduct(QString::fromUtf8(row.id), 1000));
        ASSERT_TRUE(cell);
        // The last value is true for a cell that comes from a suggestion; cells drawn from stock
        // or lots carry false.
        EXPECT_EQ(*cell, (SiProductCell{row.kind, QString::fromUtf8(row.label), QString::fromUtf8(row.detail),
                                        true}));
    }
    EXPECT_FALSE(cells.cell(siProduct(QStringLiteral("a"), 1000)))
        << "adding a product has no cell of its own";
}

TEST_F(SiCacheTest, aReorderIsWordedInTheUnitTheProductIsSoldBy)
{
    struct Row
    {
        const char *unit;
        double quantity;
        const char *label;
    };
    // Units with a short form use it, and the others, a service included, fall back to "pzas".
    // Whole quantities are written without decimals, so 6 stays "6" while 2.5 keeps its fraction.
    const Row rows[] = {{"kg", 6, "Pedir 6 kg"},
                        {"kg", 2.5, "Pedir 2.5 kg"},
                        {"liter", 4, "Pedir 4 L"},
                        {"unit", 6, "Pedir 6 pzas"},
                        {"service", 1, "Pedir 1 pzas"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        SiSuggestion reorder = suggestionOf(QStringLiteral("k"), SiSuggestionKind::reorder, 1);
        reorder.insight.reorder.emplace().quantity = row.quantity;
        pending = {reorder};
        Product product = siProduct(QStringLiteral("k"), 1000);
        product.unit = QString::fromLatin1(row.unit);
        // A new cache is needed for each row: the clock stands still, so a shared one would go on
        // answering from the first row's list.
        const std::optional<SiProductCell> cell = cache().cell(product);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->label, QString::fromUtf8(row.label));
    }
}

TEST_F(SiCacheTest, withoutASuggestionStockOutsAndNearExpiriesAreShown)
{
    // Stock below zero counts as sold out just like zero. The product without a price is there to
    // show that it gets no warning.
    stock = {
        {QStringLiteral("agotado"), 0}, {QStringLiteral("sin-precio"), 0}, {QStringLiteral("negativo"), -2}};
    // The lots sit on both sides of each rule: 15 days is near enough and 16 is not, a lot with
    // nothing left is skipped, and one without a date never expires.
    lots = {
        {QStringLiteral("quince"), {{QStringLiteral("quince"), 3, today().addDays(15), std::nullopt}}},
        {QStringLiteral("dieciseis"), {{QStringLiteral("dieciseis"), 3, today().addDays(16), std::nullopt}}},
        {QStringLiteral("vacio"),
         {{QStringLiteral("vacio"), 0, today().addDays(2), std::nullopt},
          {QStringLiteral("vacio"), 4, today().addDays(9), std::nullopt}}},
        {QStringLiteral("sin-fecha"), {{QStringLiteral("sin-fecha"), 4, std::nullopt, std::nullopt}}},
        {QStringLiteral("vencido"),
         {{QStringLiteral("vencido"), 2, today().addDays(-3), std::nullopt},
          {QStringLiteral("vencido"), 4, today().addDays(9), std::nullopt}}},
        {QStringLiteral("solo-vencido"),
         {{QStringLiteral("solo-vencido"), 1, today().addDays(-3), std::nullopt}}}};
    struct Row
    {
        const char *id;
        qint64 price;
        std::optional<SiProductCell> expected;
    };
    // "vacio" shows the choice of lot: the one due in 2 days has a quantity of 0, so the one due
    // in 9 days gives the label. A price of a single cent is enough for the stock warning.
    const Row rows[] = {{"agotado", 1,
                         SiProductCell{SiCellKind::stockout, QStringLiteral("Sin existencia"),
                                       QStringLiteral("Agotado"), false}},
                        {"negativo", 2500,
                         SiProductCell{SiCellKind::stockout, QStringLiteral("Sin existencia"),
                                       QStringLiteral("Agotado"), false}},
                        {"sin-precio", 0, std::nullopt},
                        {"quince", 2500,
                         SiProductCell{SiCellKind::expiring, QStringLiteral("Caduca en 15 días"),
                                       QStringLiteral("Caduca 15 d"), false}},
                        {"dieciseis", 2500, std::nullopt},
                        {"vacio", 2500,
                         SiProductCell{SiCellKind::expiring, QStringLiteral("Caduca en 9 días"),
                                       QStringLiteral("Caduca 9 d"), false}},
                        {"sin-fecha", 2500, std::nullopt},
                        // An expired lot is passed over: no figure counts days below zero.
                        {"vencido", 2500,
                         SiProductCell{SiCellKind::expiring, QStringLiteral("Caduca en 9 días"),
                                       QStringLiteral("Caduca 9 d"), false}},
                        {"solo-vencido", 2500, std::nullopt}};
    SiCache cells = cache();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(cells.cell(siProduct(QString::fromUtf8(row.id), row.price)), row.expected);
    }
}

TEST_F(SiCacheTest, theHighestPrioritySuggestionOfAProductWins)
{
    // The priorities are 10 for `other`, 9 for the reorder and 3 for the markdown. The highest is
    // of a kind that has no cell, so the reorder wins with 9.
    SiSuggestion reorder = suggestionOf(QStringLiteral("p"), SiSuggestionKind::reorder, 9);
    reorder.insight.reorder.emplace().quantity = 4;
    SiSuggestion markdown = suggestionOf(QStringLiteral("p"), SiSuggestionKind::markdown, 3);
    markdown.insight.promotion.emplace().discountPct = 15;
    const SiSuggestion other = suggestionOf(QStringLiteral("p"), SiSuggestionKind::other, 10);
    pending = {other, reorder, markdown};
    EXPECT_EQ(cache().cell(siProduct(QStringLiteral("p"), 1000))->label, QStringLiteral("Pedir 4 pzas"));
    const std::optional<SiSuggestion> found = pendingSuggestionFor(pending, QStringLiteral("p"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->key, reorder.key) << "`other` is never approved";
    EXPECT_FALSE(pendingSuggestionFor(pending, QStringLiteral("q")).has_value());
    // The count covers the whole list, so the markdown is included although it lost to the
    // reorder.
    EXPECT_EQ(markdownCountIn(pending), 1);
}

TEST_F(SiCacheTest, thePendingListIsLookedAtMostOnceEveryThreeSeconds)
{
    SiSuggestion markdown = suggestionOf(QStringLiteral("p"), SiSuggestionKind::markdown, 3);
    markdown.insight.promotion.emplace().discountPct = 15;
    pending = {markdown};
    SiCache cells = cache();
    // None of "p0" to "p49" has a suggestion, so finding nothing must not set off another read
    // either.
    for (int row = 0; row < 50; ++row) {
        cells.cell(siProduct(QStringLiteral("p%1").arg(row), 1000));
    }
    EXPECT_EQ(pendingReads, 1) << "a table of many rows reads the list once";
    // Emptying the source does not reach the cache, which answers from its last read until that is
    // too old.
    pending.clear();
    clock.advanceMicros(3000000);
    EXPECT_EQ(cells.cell(siProduct(QStringLiteral("p"), 1000))->kind, SiCellKind::markdown)
        << "3 s exactly still uses the map";
    EXPECT_EQ(pendingReads, 1);
    // One microsecond past 3 s is enough to make the cache read again and find the list empty.
    clock.advanceMicros(1);
    EXPECT_EQ(cells.cell(siProduct(QStringLiteral("p"), 1000)), std::nullopt)
        << "the approved suggestion is gone";
    EXPECT_EQ(pendingReads, 2);
}

TEST(SalesByDayMemo, readsTheHistoryOnceAMinute)
{
    FakeClock clock;
    int reads = 0;
    // The history is read through the lambda only when the kept copy is missing or older than a
    // minute.
    SalesByDayMemo salesByDay(
        [&reads](Timestamp) {
            ++reads;
            // Every day of the list carries the number of the read that made it, so the first
            // value tells whether an answer is kept (1) or newly read (2).
            return DailySales{{QStringLiteral("p"), QList<double>(14, double(reads))}};
        },
        clock);
    EXPECT_EQ(salesByDay().value(QStringLiteral("p")).front(), 1);
    clock.advanceSeconds(60);
    EXPECT_EQ(salesByDay().value(QStringLiteral("p")).front(), 1) << "60 s exactly is still fresh";
    EXPECT_EQ(reads, 1);
    // The limit itself still counts as fresh, so the second read comes only with the first
    // microsecond after 60 s.
    clock.advanceMicros(1);
    EXPECT_EQ(salesByDay().value(QStringLiteral("p")).front(), 2);
    EXPECT_EQ(reads, 2);
}

} // namespace
