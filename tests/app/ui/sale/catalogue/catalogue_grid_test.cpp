/*
 * Checks the product grid at three levels: the column and row arithmetic, the price text of a
 * card, and a real widget that is shown, painted and clicked. The widget tests go through a
 * fixture whose show() builds the grid, hands it products and paints it once. The callbacks given
 * to the grid write into counters and a tap list held by the fixture, which the tests then
 * compare.
 */
#include "ui/sale/catalogue/catalogue_grid.h"

#include "domain/cash/currency_catalog.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Prices are in hundredths, so 2500 is $25.00. The fixed minimum stock of 2 is the threshold that
// the low-stock checks measure against.
Product card(int n, qint64 price = 2500, const QString &unit = QStringLiteral("unit"))
{
    Product made;
    made.id = QStringLiteral("p%1").arg(n);
    made.description = QStringLiteral("Producto número %1 de la tienda").arg(n);
    made.price = price;
    made.unit = unit;
    made.minStock = 2;
    return made;
}

} // namespace

TEST(CatalogueGridGeometry, fitsColumnsAndRowsToTheWindow)
{
    struct Row
    {
        const char *name;
        int window, available, columns, rowHeight;
    };
    // In these rows the height goes with the window and not with the room: 100 and 2600 available
    // both give 72 once the window is 1200 or wider. The column count is held between 1 and 8.
    const Row rows[] = {{"phone", 400, 400, 2, 78},
                        {"exactly 900", 900, 570, 2, 76},
                        {"901 with 170 tiles", 901, 571, 3, 76},
                        {"1100", 1100, 760, 4, 76},
                        {"desk with 186 tiles", 1280, 884, 4, 72},
                        {"very wide is held at 8", 3000, 2600, 8, 72},
                        {"too narrow still one", 1200, 100, 1, 72}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CatalogueGridGeometry geometry = catalogueGridGeometry(row.window, row.available, 14);
        EXPECT_EQ(geometry.columns, row.columns);
        EXPECT_EQ(geometry.rowHeight, row.rowHeight);
    }
}

TEST(CardPriceText, addsTheUnitOfBulkProductsInGroceryMode)
{
    const CurrencyCatalog currencies;
    struct Row
    {
        const char *name;
        Product product;
        bool grocery;
        const char *suffix;
    };
    // Only the ending is compared, so the amount itself is not checked here. "liter" is shortened
    // to L, "kg" is kept, and the default "unit" adds nothing, which leaves the currency code
    // last.
    const Row rows[] = {{"liter as L", card(1, 2500, QStringLiteral("liter")), true, "/L"},
                        {"kg as stored", card(1, 2500, QStringLiteral("kg")), true, "/kg"},
                        {"no unit outside grocery mode", card(1, 2500, QStringLiteral("kg")), false, "MXN"},
                        {"pieces never", card(1, 2500), true, "MXN"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(
            cardPriceText(row.product, currencies, row.grocery).endsWith(QString::fromUtf8(row.suffix)))
            << cardPriceText(row.product, currencies, row.grocery).toStdString();
    }
    // A price of 0 replaces the whole text, so no amount, currency or unit is left in it.
    EXPECT_EQ(cardPriceText(card(1, 0), currencies, true), QStringLiteral("Sin precio"));
}

class CatalogueGridTest : public ::testing::Test
{
protected:
    // The inputs come by value so that their currency pointer can be set to the fixture's own
    // catalogue. The grab() renders the widget at once, so the cards in sight have been worked out
    // by the time the grid is returned.
    std::unique_ptr<CatalogueGrid> show(CatalogueCardInputs inputs, std::vector<Product> products, QSize size,
                                        int windowWidth)
    {
        inputs.currencies = &currencies;
        auto grid = std::make_unique<CatalogueGrid>(inputs, windowWidth,
                                                    [this](const Product &p) { tapped << p.id; });
        grid->resize(size);
        grid->setProducts(std::move(products));
        grid->show();
        QApplication::processEvents();
        grid->grab();
        return grid;
    }

    CurrencyCatalog currencies;
    QStringList tapped;
    int promotionAsks = 0;
    int stockAsks = 0;
};

TEST_F(CatalogueGridTest, worksOutOnlyTheCardsInSight)
{
    std::vector<Product> many;
    many.reserve(5000);
    for (int n = 0; n < 5000; ++n) {
        many.push_back(card(n));
    }
    CatalogueCardInputs inputs{.promotionTexts =
                                   [this](const Product &) {
                                       ++promotionAsks;
                                       return std::optional<PromoTexts>();
                                   },
                               .stock =
                                   [this](const Product &) {
                                       ++stockAsks;
                                       return 3.0;
                                   }};
    auto grid = show(inputs, many, {760, 400}, 1280);
    EXPECT_GT(promotionAsks, 0);
    EXPECT_LT(promotionAsks, 60) << "a 5000-product answer costs only the visible cards";
    // Equal counts show that working out cards asks for offers and stock equally often.
    EXPECT_EQ(stockAsks, promotionAsks);
    const int before = grid->model().cardsWorkedOut();
    // repaint() paints before it returns, so the count can be read on the next line.
    grid->viewport()->repaint();
    EXPECT_EQ(grid->model().cardsWorkedOut(), before) << "a repaint asks nothing again";
}

TEST_F(CatalogueGridTest, aTapAddsOnlyWhileSellingIsPossible)
{
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        // The tap list belongs to the fixture and would otherwise carry p2 from the enabled pass
        // into the disabled one.
        tapped.clear();
        auto grid = show({.enabled = enabled}, {card(1), card(2), card(3)}, {760, 400}, 1280);
        // visualRect() answers in viewport coordinates, which is why the click goes to the
        // viewport and not to the grid.
        const QRect second = grid->visualRect(grid->model().index(1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
        EXPECT_EQ(tapped, enabled ? QStringList{QStringLiteral("p2")} : QStringList());
    }
}

TEST_F(CatalogueGridTest, marksLowStockAndShowsTheOfferOfACard)
{
    Promotion promotion;
    promotion.kind = PromotionKind::bundle;
    promotion.quantity = 3;
    promotion.price = 6000;
    CatalogueCardInputs inputs{
        .promotionTexts = [&promotion](const Product &p) -> std::optional<PromoTexts> {
            if (p.id != QStringLiteral("p1")) {
                return std::nullopt;
            }
            return productPromoTexts(promotion, p.price, QStringLiteral("MXN"));
        },
        .stock = [](const Product &p) { return p.id == QStringLiteral("p1") ? 2.0 : 12.5; },
        .groceryMode = true};
    std::vector<Product> products{card(1), card(2, 18000, QStringLiteral("kg")), card(3, 0)};
    for (int n = 4; n < 14; ++n) {
        products.push_back(card(n));
    }
    auto grid = show(inputs, products, {884, 420}, 1280);
    EXPECT_EQ(grid->geometry().columns, 4);
    EXPECT_EQ(grid->visualRect(grid->model().index(3)).top(), grid->visualRect(grid->model().index(0)).top())
        << "the columns that fit share the first row";
    // A stock of 2.0 against a minimum of 2 counts as low, so the comparison includes equality.
    EXPECT_TRUE(grid->model().card(0).lowStock) << "at the minimum is low";
    EXPECT_FALSE(grid->model().card(1).lowStock);
    EXPECT_EQ(grid->model().card(1).stock, QStringLiteral("12.5"));
    EXPECT_EQ(grid->model().data(grid->model().index(0), Qt::ToolTipRole).toString(),
              QStringLiteral("Lleva 3 por $60.00 MXN"));
    // The picture is written only when the variable names a folder; an ordinary run leaves no
    // file.
    const QString dir = qEnvironmentVariable("LUMARO_SHEETS_DIR");
    if (!dir.isEmpty()) {
        grid->grab().save(QDir(dir).filePath(QStringLiteral("catalogue-grid-1280.png")));
    }
}
