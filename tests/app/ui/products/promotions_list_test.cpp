#include "ui/products/promotions_list.h"

#include "support/screen_sheet.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/table/l_data_table_logic.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// States depend on both the day and the hour, so the clock is fixed at 18:00 on 10 March 2026 and
// the expected texts hold on any date.
const QDateTime now(QDate(2026, 3, 10), QTime(18, 0));

// Leaves the end date, hours, origin and kind at their defaults, which the tests rely on to read
// as no end, "manual" and a bundle of 3.
Promotion promotion(const QString &id, const QString &productId)
{
    Promotion made;
    made.id = id;
    made.productId = productId;
    made.quantity = 3;
    made.price = 6000;
    return made;
}

std::optional<Product> findProduct(const QString &id)
{
    // Any id other than p1 and p2 comes back empty, which is how the tests play a product that has
    // been removed.
    if (id != QLatin1String("p1") && id != QLatin1String("p2")) {
        return std::nullopt;
    }
    Product product;
    product.id = id;
    product.description =
        id == QLatin1String("p1") ? QStringLiteral("Aceite 1 L") : QStringLiteral("Jabón zote");
    product.price = 2500;
    return product;
}

} // namespace

TEST(PromotionRows, nameStateValidityAndOrigin)
{
    Promotion off = promotion(QStringLiteral("a"), QStringLiteral("p1"));
    off.active = false;
    off.endsAt = QDate(2026, 12, 31);
    Promotion ended = promotion(QStringLiteral("b"), QStringLiteral("p1"));
    ended.endsAt = QDate(2026, 3, 9);
    Promotion lastDay = promotion(QStringLiteral("c"), QStringLiteral("p1"));
    lastDay.endsAt = QDate(2026, 3, 10);
    Promotion mornings = promotion(QStringLiteral("d"), QStringLiteral("p2"));
    mornings.hourFrom = 8;
    mornings.hourTo = 12;
    mornings.origin = QStringLiteral("si");
    const Promotion orphan = promotion(QStringLiteral("e"), QStringLiteral("gone"));

    struct Row
    {
        const char *name, *state, *validity, *origin;
    };
    // Rows come out in the order given. Being switched off wins over an end date still ahead;
    // ending on 9/3 is over on the 10th, but ending on 10/3 still counts at 18:00 because the last
    // day is included. Hours 8 to 12 have passed by 18:00, so that row is "Programada". A missing
    // product changes the name and not the state.
    const Row expected[] = {{"Aceite 1 L", "Apagada", "hasta el 31/12", "manual"},
                            {"Aceite 1 L", "Terminada", "hasta el 9/3", "manual"},
                            {"Aceite 1 L", "Vigente", "hasta el 10/3", "manual"},
                            {"Jabón zote", "Programada", "Sin fin", "si"},
                            {"Producto dado de baja", "Vigente", "Sin fin", "manual"}};
    const std::vector<PromotionRow> rows =
        promotionRows({off, ended, lastDay, mornings, orphan}, findProduct, QStringLiteral("MXN"), now);
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(rows[index].name, QString::fromUtf8(expected[index].name));
        EXPECT_EQ(rows[index].state, QString::fromUtf8(expected[index].state));
        EXPECT_EQ(rows[index].validity, QString::fromUtf8(expected[index].validity));
        EXPECT_EQ(rows[index].origin, QString::fromUtf8(expected[index].origin));
    }
    // A null QDate compares less than any valid one, so the key of a promotion without end has to
    // be a real, later date for this to hold.
    EXPECT_LT(rows[2].validitySortKey().toDate(), rows[3].validitySortKey().toDate())
        << "a promotion without end sorts after every dated one";
    EXPECT_EQ(promotionCountText(1), QStringLiteral("1 promoción"));
    EXPECT_EQ(promotionCountText(2), QStringLiteral("2 promociones"));
}

class PromotionsListScreen : public ::testing::Test
{
protected:
    // Call it once per test: it installs a layout on window, and a widget accepts only one. The
    // layout makes window the parent of the list, so the list pointer does not own it.
    PromotionsList *open(std::vector<Promotion> promotions, int width)
    {
        stored = std::move(promotions);
        PromotionsListInputs inputs;
        // Returns a copy of the vector as it stands at the time of the call, so a later read sees
        // what the editor has removed.
        inputs.promotions = [this] { return stored; };
        inputs.findProduct = findProduct;
        inputs.now = [] { return now; };
        inputs.openEditor = [this](const QPointer<QWidget> &, const Product &product) {
            opened << product.id;
            // Dropping the last promotion stands for a change made in the editor. The vector must
            // not be empty here, which holds because a tap needs a row.
            stored.pop_back();
            return finished();
        };
        window.resize(width, 600);
        auto *column = new QVBoxLayout(&window);
        list = new PromotionsList(std::move(inputs));
        column->addWidget(list);
        window.show();
        QCoreApplication::processEvents();
        return list;
    }

    // Completes without suspending, so whoever awaits the editor carries on as if it had been
    // closed at once.
    static QCoro::Task<> finished() { co_return; }

    void sheet(const QString &name) { saveSheet(window, name); }

    QWidget window;
    PromotionsList *list = nullptr;
    std::vector<Promotion> stored;
    QStringList opened;
};

TEST_F(PromotionsListScreen, withoutPromotionsSaysWhereTheyAreMade)
{
    open({}, 800);
    auto *empty = window.findChild<LTextLabel *>(QStringLiteral("promociones-vacio"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(),
              QStringLiteral("Sin promociones. Se dan de alta desde la ficha de cada producto, en Precio."));
}

TEST_F(PromotionsListScreen, aRowOpensItsProductsEditorAndTheListReadsAgain)
{
    Promotion fromQuantity = promotion(QStringLiteral("b"), QStringLiteral("p2"));
    fromQuantity.kind = PromotionKind::fromQuantity;
    fromQuantity.price = 2200;
    open({promotion(QStringLiteral("a"), QStringLiteral("gone")), fromQuantity,
          promotion(QStringLiteral("c"), QStringLiteral("p1"))},
         1280);
    sheet(QStringLiteral("promotions_list_1280"));
    LDataTable *table = list->table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowKey(1), QStringLiteral("promocion-b"));

    // The callback is called directly with a row index. Row 0 points to the product "gone", so the
    // lookup gives nothing and the editor must not be reached.
    table->spec().onRowTap(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty()) << "a promotion whose product is gone opens nothing";

    table->spec().onRowTap(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->rows().size() == 2; }, 3000));
    EXPECT_EQ(opened, QStringList{QStringLiteral("p1")});
}

TEST_F(PromotionsListScreen, searchesNamesAndLabels)
{
    Promotion fromQuantity = promotion(QStringLiteral("b"), QStringLiteral("p2"));
    fromQuantity.kind = PromotionKind::fromQuantity;
    open({promotion(QStringLiteral("a"), QStringLiteral("p1")), fromQuantity}, 360);
    sheet(QStringLiteral("promotions_list_360"));
    LDataTable *table = list->table();
    // The results are indexes into the unfiltered rows: "zote" is in the product name of row 1.
    // The next query replaces this one instead of narrowing it, or row 0 could not come back.
    table->change([](LDataTableLogic &logic) { logic.setQuery(QStringLiteral("zote")); });
    EXPECT_EQ(table->visibleRows(), QList<int>{1});
    table->change([](LDataTableLogic &logic) { logic.setQuery(QStringLiteral("por")); });
    EXPECT_EQ(table->visibleRows(), QList<int>{0}) << "only the bundle reads \"3 por ...\"";
}
