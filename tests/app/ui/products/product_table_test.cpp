/*
 * Checks the product table from its rules up to its pixels. The first tests call the free
 * functions that choose columns, work out the days of cover and word the cells, with rows of plain
 * numbers. The screen tests then build a real table in a window from four fixed products and read
 * it back through widget object names. The fixture's callbacks write into its own counters and
 * lists, so a test can tell how often data was read and which product a click reached. A screen
 * test calls open() first, since the helpers search the window that it fills.
 */
#include "ui/products/product_table.h"

#include "support/screen_sheet.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Column = ProductTableColumn;

TEST(ProductTableColumns, takeEachOptionalColumnThatStillFits)
{
    struct Row
    {
        const char *name;
        int table;
        int screen;
        bool stock;
        std::vector<Column> expected;
    };
    // Table width and screen width vary separately: at 1280 the table drops from five columns at
    // 1000 to four at 800 and three at 700, while a table of 1000 on a screen of 1100 loses the
    // daily rate but keeps the suggestion. The order inside each expected list counts, because
    // whole vectors are compared.
    const Row rows[] = {
        {"wide: all five",
         1000,
         1280,
         true,
         {Column::salesBars, Column::price, Column::cover, Column::dailyRate, Column::suggestion}},
        {"800: the day's sale fits where the suggestion does not",
         800,
         1280,
         true,
         {Column::salesBars, Column::price, Column::cover, Column::dailyRate}},
        {"700: neither", 700, 1280, true, {Column::salesBars, Column::price, Column::cover}},
        {"without stock no cover and no day's sale",
         1000,
         1280,
         false,
         {Column::salesBars, Column::price, Column::suggestion}},
        {"a screen of 1100 has no day's sale",
         1000,
         1100,
         true,
         {Column::salesBars, Column::price, Column::cover, Column::suggestion}},
        {"narrow: only the suggestion, whatever the width", 200, 480, true, {Column::suggestion}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(productTableColumns(row.table, row.screen, row.stock).shown, row.expected);
    }
    // The flag picks between two widths of the same column. The narrow screen test below holds the
    // cell to 112, which leaves it inside the smaller width of 122.
    EXPECT_EQ(productTableColumnWidth(Column::suggestion, true), 122);
    EXPECT_EQ(productTableColumnWidth(Column::suggestion, false), 186);
}

TEST(ProductCover, daysTextAndBarFollowStockAndRate)
{
    constexpr QRgb red = 0xFFA82626;
    constexpr QRgb amber = 0xFFB9770E;
    constexpr QRgb green = 0xFF10A36C;
    struct Row
    {
        const char *name;
        std::optional<double> stock;
        double rate;
        const char *text;
        QRgb colour;
        double fill;
    };
    // Days are stock divided by rate, and the bar is full at 14 days: 2 / 1 fills 2/14, while 12 /
    // 0.5 gives 24 days and is capped at 1. Stock of zero or less is sold out even at a rate of 0,
    // so that case wins over the one without sales. Missing stock is not zero stock: it shows a
    // dash and a full green bar.
    const Row rows[] = {
        {"sold out", 0, 1, "Agotado", red, 0},         {"below zero", -3, 0, "Agotado", red, 0},
        {"two days", 2, 1, "2.0 días", red, 2.0 / 14}, {"five days", 5, 1, "5.0 días", amber, 5.0 / 14},
        {"24 days", 12, 0.5, "24.0 días", green, 1},   {"no sales", 10, 0, "+30 días", green, 1},
        {"over a month", 40, 1, "+30 días", green, 1}, {"no inventory", std::nullopt, 1, "—", green, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ProductCover cover = productCover(row.stock, row.rate);
        // The expected texts are narrow literals with accents and a dash, so they have to be
        // decoded as UTF-8 before comparing.
        EXPECT_EQ(cover.daysText, QString::fromUtf8(row.text));
        EXPECT_EQ(cover.barColour, row.colour);
        EXPECT_DOUBLE_EQ(cover.fill(), row.fill);
    }
}

TEST(ProductTableTexts, dailyRateAndCellLooks)
{
    Product pieces;
    Product kilos;
    kilos.unit = QStringLiteral("kg");
    Product litres;
    litres.unit = QStringLiteral("liter");
    // A product whose unit is left at its default counts in pieces, and whole amounts carry no
    // decimals.
    EXPECT_EQ(dailyRateText(3, pieces), QStringLiteral("3 pzas"));
    EXPECT_EQ(dailyRateText(1.5, kilos), QStringLiteral("1.5 kg"));
    EXPECT_EQ(dailyRateText(0.5, litres), QStringLiteral("0.5 L"));
    EXPECT_EQ(siCellLook(SiCellKind::markdown).mark, SiCellMark::bolt);
    EXPECT_EQ(siCellLook(SiCellKind::stockout).background, 0xFFFDEEEEu);
    EXPECT_EQ(siCellLook(SiCellKind::expiring).mark, SiCellMark::clock);
    // A product without a suggestion still gets a cell, with a long and a short wording and its
    // last flag off; the screen tests look for the approve button where that flag is on.
    EXPECT_EQ(shownSiCell(std::nullopt), (SiProductCell{SiCellKind::none, QStringLiteral("Sin pendientes"),
                                                        QStringLiteral("Sin pend."), false}));
}

// The code is built from the id, so product "a" has code "750a", which the stock line is later
// expected to show. The price is in cents.
Product tableProduct(const QString &id, const QString &description, qint64 price)
{
    Product product;
    product.id = id;
    product.code = QStringLiteral("750") + id;
    product.description = description;
    product.price = price;
    return product;
}

// A table in a window of the given width, with stock, rates and suggestions the test sets.
class ProductTableScreen : public ::testing::Test
{
protected:
    // Call it once per test: it installs the window's layout. The table gets the window's width
    // less 16 on either side, so 1280 leaves it 1248 and 480 leaves it 448.
    ProductTable *open(int width)
    {
        window.resize(width, 640);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        ProductTableInputs inputs;
        inputs.rows = {tableProduct(QStringLiteral("a"), QStringLiteral("Aceite 1 L"), 4250),
                       tableProduct(QStringLiteral("f"), QStringLiteral("Frijol a granel"), 3200),
                       tableProduct(QStringLiteral("l"), QStringLiteral("Leche entera 1 L"), 2800),
                       tableProduct(QStringLiteral("s"), QStringLiteral("Servilletas"), 0)};
        // These two rows differ so that the second part of the stock line takes its other forms:
        // the product in kilos shows "Granel" and the one with a department shows that, both in
        // place of the code.
        inputs.rows[1].unit = QStringLiteral("kg");
        inputs.rows[2].department = QStringLiteral("Lácteos");
        inputs.total = 4;
        // "s" is not in the map and falls back to 10. With no daily rate either, it becomes the
        // row without sales, shown as "+30 días".
        inputs.stock = [](const Product &product) {
            return QHash<QString, double>{
                {QStringLiteral("a"), 2}, {QStringLiteral("f"), 12.5}, {QStringLiteral("l"), 0}}
                .value(product.id, 10);
        };
        inputs.insights.dailyRates = [] {
            return QHash<QString, double>{{QStringLiteral("a"), 1}, {QStringLiteral("f"), 0.5}};
        };
        // Counts its calls, so that a test can compare the reads before and after a rebuild.
        inputs.insights.salesByDay = [this] {
            ++salesReads;
            return DailySales{{QStringLiteral("a"), {1, 0, 2, 1, 3, 0, 1, 2, 1, 0, 1, 2, 1, 1}}};
        };
        // Covers three cases: an order that can be approved, a stock-out that cannot, and no
        // suggestion for the other two products.
        inputs.insights.siCell = [](const Product &product) -> std::optional<SiProductCell> {
            if (product.id == QLatin1String("a")) {
                return SiProductCell{SiCellKind::order, QStringLiteral("Pedir 6 pzas"),
                                     QStringLiteral("Pedir 6"), true};
            }
            if (product.id == QLatin1String("l")) {
                return SiProductCell{SiCellKind::stockout, QStringLiteral("Sin existencia"),
                                     QStringLiteral("Agotado"), false};
            }
            return std::nullopt;
        };
        inputs.onApprove = [this](const Product &product) { approved << product.id; };
        inputs.onRow = [this](const Product &product) { tapped << product.id; };
        inputs.moneyCode = [](qint64 cents) {
            return QStringLiteral("$%1 MXN").arg(static_cast<double>(cents) / 100.0, 0, 'f', 2);
        };
        inputs.primary = Currency{QStringLiteral("MXN"),
                                  QStringLiteral("$"),
                                  QStringLiteral("pesos"),
                                  QStringLiteral("Peso mexicano"),
                                  {}};
        // The copy has to be taken before the move below empties the inputs. Its callbacks still
        // point at this fixture, so a rebuild from it goes on counting in the same fields.
        given = inputs;
        table = new ProductTable(std::move(inputs));
        column->addWidget(table);
        window.show();
        settle();
        return table;
    }

    // processEvents() alone may leave deleteLater() objects alive, so these are flushed by name.
    // The second pass handles whatever their removal posted.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // A rebuilt table can hold hidden widgets under the same name, so the first one visible within
    // the window is taken. Null means that none is shown.
    template <typename T = QWidget> T *find(const QString &key)
    {
        settle();
        for (T *found : window.findChildren<T *>(key)) {
            if (found->isVisibleTo(&window)) {
                return found;
            }
        }
        return nullptr;
    }

    // A missing label reads as an empty string, so a comparison fails with a message and does not
    // crash.
    QString text(const QString &key)
    {
        auto *label = find<LTextLabel>(key);
        return label ? label->text() : QString();
    }

    void sheet(const QString &name) { saveSheet(window, name); }

    QWidget window;
    ProductTable *table = nullptr;
    ProductTableInputs given;
    QStringList approved;
    QStringList tapped;
    int salesReads = 0;
};

TEST_F(ProductTableScreen, aWideTableShowsEveryColumnAndApprovesFromTheCell)
{
    open(1280);
    sheet(QStringLiteral("tabla-productos-ancha"));
    EXPECT_NE(find(QStringLiteral("tabla-productos")), nullptr);
    EXPECT_TRUE(table->columns().has(ProductTableColumn::salesBars));
    EXPECT_TRUE(table->columns().has(ProductTableColumn::suggestion));
    // The difference is measured, not the total, because opening the table has already read the
    // sales an unstated number of times.
    const int readsBefore = salesReads;
    table->setInputs(given);
    settle();
    EXPECT_EQ(salesReads, readsBefore + 1) << "the sales by day are read once per build, not per row";
    EXPECT_EQ(text(QStringLiteral("existencia-a")), QStringLiteral("2 pzas · 750a"));
    EXPECT_EQ(text(QStringLiteral("existencia-f")), QStringLiteral("12.5 kg · Granel"));
    EXPECT_EQ(text(QStringLiteral("existencia-l")), QStringLiteral("0 pzas · Lácteos"));
    EXPECT_NE(find(QStringLiteral("ritmo-a")), nullptr);
    auto *cell = find<SiCellView>(QStringLiteral("si-celda-a"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->shownText(), QStringLiteral("Pedir 6 pzas"));
    EXPECT_EQ(find<SiCellView>(QStringLiteral("si-celda-s"))->shownText(), QStringLiteral("Sin pendientes"));
    EXPECT_EQ(find(QStringLiteral("si-accion-l")), nullptr) << "a stock-out cannot be approved";
    // The button lies inside a row that can itself be tapped, so the click must reach the approval
    // and stop there.
    QTest::mouseClick(find(QStringLiteral("si-accion-a")), Qt::LeftButton);
    EXPECT_EQ(approved, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(tapped.isEmpty()) << "approving is not opening the row";
}

TEST_F(ProductTableScreen, aNarrowScreenShowsTheProductTheShortSuggestionAndAThirdLine)
{
    open(480);
    sheet(QStringLiteral("tabla-productos-angosta"));
    EXPECT_EQ(table->columns().shown, std::vector<ProductTableColumn>{ProductTableColumn::suggestion});
    EXPECT_EQ(find<SiCellView>(QStringLiteral("si-celda-a"))->shownText(), QStringLiteral("Pedir 6"));
    auto *narrowCell = find<SiCellView>(QStringLiteral("si-celda-a"));
    EXPECT_LE(narrowCell->width(), 112);
    EXPECT_TRUE(narrowCell->parentWidget()->rect().contains(narrowCell->geometry()))
        << "the cell fits its column instead of being cut off";
    // The price and the cover move into this line because their columns are gone: 4250 cents, and
    // a stock of 2 at a rate of 1 gives 2.0 days. A price of 0 reads as having no price.
    EXPECT_EQ(text(QStringLiteral("precio-alcance-a")), QStringLiteral("$42.50 MXN · 2.0 días"));
    EXPECT_EQ(text(QStringLiteral("precio-alcance-s")), QStringLiteral("Sin precio · +30 días"));
    const int readsBefore = salesReads;
    table->setInputs(given);
    settle();
    EXPECT_EQ(salesReads, readsBefore) << "no sales bars, no read";
}

} // namespace
