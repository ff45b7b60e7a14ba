/*
 * Checks how the products list pages, filters, orders and counts, first on the logic alone and
 * then through real widgets. FakeCatalogue hands its callbacks to ProductsListLogic, and each
 * build() asks them for rows up to the current limit, which the catalogue notes so that a test can
 * read the paging back. A further page takes a fixed order of calls: requestMore(), growLimit(),
 * then build() again. ShownList puts the same sources behind a ProductsListView in a window and
 * records taps, and its lookups run the event loop before they search the widget tree. The
 * callbacks point back into the catalogue, so it has to outlive whatever holds them.
 */
#include "ui/products/products_list_logic.h"

#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/products/product_table.h"
#include "ui/products/products_list_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The index is padded to four digits in both id and description, so product(7) gives "p0007" and
// "Producto 0007". That lets a search for "0042" hit a single product, and makes the ids sort as
// text in numeric order up to 9999.
Product product(int index, qint64 price = 1000, std::optional<QString> department = std::nullopt)
{
    Product made;
    made.id = QStringLiteral("p%1").arg(index, 4, 10, QLatin1Char('0'));
    made.description = QStringLiteral("Producto %1").arg(index, 4, 10, QLatin1Char('0'));
    made.price = price;
    made.department = std::move(department);
    return made;
}

// A catalogue in memory that answers like the SQL one: pages of at most `limit` rows, a count that
// ignores the department. It notes the limit of every page asked.
struct FakeCatalogue
{
    std::vector<Product> products;
    // Grows by one entry for each list call and is never cleared, so a test that reads it wants a
    // fresh catalogue. Counting adds nothing here.
    std::vector<int> limitsAsked{};

    // The lambdas capture this, so the catalogue must stay at the same address and alive while a
    // logic or view holds the sources. Copies of the returned struct still read the same products
    // and add to the same limitsAsked.
    ProductsListSources sources()
    {
        ProductsListSources made;
        made.list = [this](const QString &text, CatalogFilter filter, int limit) {
            limitsAsked.push_back(limit);
            std::vector<Product> found;
            for (const Product &p : products) {
                // Once the limit is reached the loop goes on but adds nothing, so the result is
                // the first matches in catalogue order. With a limit of 400 the first 200 rows are
                // the same as with 200, which is how a grown limit extends the list.
                if (static_cast<int>(found.size()) < limit && matches(p, text, filter)) {
                    found.push_back(p);
                }
            }
            return found;
        };
        made.listByDepartment = [this](const QString &text, const QString &department, int limit) {
            limitsAsked.push_back(limit);
            std::vector<Product> found;
            for (const Product &p : products) {
                // An empty optional is never equal to a string, so a product without a department
                // is left out even when the name asked for is empty.
                if (static_cast<int>(found.size()) < limit && p.department == department
                    && matches(p, text, CatalogFilter::all)) {
                    found.push_back(p);
                }
            }
            return found;
        };
        made.countBy = [this](CatalogFilter filter, const QString &text) {
            return static_cast<qint64>(std::count_if(products.begin(), products.end(), [&](const Product &p) {
                return matches(p, text, filter);
            }));
        };
        return made;
    }

    static bool matches(const Product &p, const QString &text, CatalogFilter filter)
    {
        // Only unpriced narrows the result here, by dropping prices above zero; other filter
        // values leave the search text to decide.
        if (filter == CatalogFilter::unpriced && p.price > 0) {
            return false;
        }
        return text.isEmpty() || p.description.contains(text, Qt::CaseInsensitive);
    }
};

// Every tenth product, at indexes 9, 19, 29 and so on, costs 0 and so counts as unpriced. With
// departmentEvery at 3, indexes 0, 3, 6 and so on go to "Bebidas"; at 0 nobody has a department.
std::vector<Product> numbered(int count, int departmentEvery = 0)
{
    std::vector<Product> made;
    for (int index = 0; index < count; ++index) {
        // The test for a positive step comes first so that the default of 0 never reaches the
        // modulo, which would divide by zero.
        const bool inDrinks = departmentEvery > 0 && index % departmentEvery == 0;
        made.push_back(product(index, index % 10 == 9 ? 0 : 1000,
                               inDrinks ? std::optional(QStringLiteral("Bebidas")) : std::nullopt));
    }
    return made;
}

} // namespace

TEST(ProductsListLogic, pagesInStepsOfTwoHundredUntilTheCountIsReached)
{
    FakeCatalogue catalogue{numbered(450)};
    ProductsListLogic logic(catalogue.sources());
    struct Step
    {
        std::size_t rows;
        bool hasMore;
    };
    // The limits are 200, 400 and 600. The third build finds 450 rows for 600 places, and that
    // short page is what turns hasMore off.
    const Step steps[] = {{200, true}, {400, true}, {450, false}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.rows);
        const ProductsListPage page = logic.build();
        EXPECT_EQ(page.rows.size(), step.rows);
        EXPECT_EQ(logic.count(), 450);
        EXPECT_EQ(page.total, 450);
        EXPECT_EQ(page.hasMore, step.hasMore);
        // The request is accepted even after the last step, where hasMore is already false, so a
        // caller has to look at hasMore itself. growLimit() ends the pending state, otherwise this
        // would fail on the second step.
        ASSERT_TRUE(logic.requestMore());
        EXPECT_FALSE(logic.requestMore()) << "a request while one is pending is ignored";
        logic.growLimit();
    }
    // One entry per build shows that a build lists once. The last growLimit() leaves no trace
    // because no build follows it.
    EXPECT_EQ(catalogue.limitsAsked, (std::vector<int>{200, 400, 600}));
}

TEST(ProductsListLogic, aNewSearchFilterOrDepartmentStartsFromTheFirstPage)
{
    struct Row
    {
        const char *name;
        std::function<void(ProductsListLogic &)> change;
        int limitAfter;
    };
    // Each change is made with the limit already at 400, so 200 means the paging went back to the
    // start and 400 means it was kept. The two spaces trim down to the empty search already in
    // force, and switching the view does not touch the limit.
    const Row rows[] = {
        {"a typed search", [](ProductsListLogic &l) { l.setSearch(QStringLiteral("01")); }, 200},
        {"blanks around the same search", [](ProductsListLogic &l) { l.setSearch(QStringLiteral("  ")); },
         400},
        {"another filter", [](ProductsListLogic &l) { l.setFilter(CatalogFilter::unpriced); }, 200},
        {"a department", [](ProductsListLogic &l) { l.setDepartment(QStringLiteral("Bebidas")); }, 200},
        {"another view", [](ProductsListLogic &l) { l.setView(ProductsView::markdown); }, 400},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new catalogue for each row keeps limitsAsked.back() from reading a limit that an
        // earlier row left behind.
        FakeCatalogue catalogue{numbered(900)};
        ProductsListLogic logic(catalogue.sources());
        logic.build();
        logic.requestMore();
        logic.growLimit();
        logic.build();
        row.change(logic);
        logic.build();
        EXPECT_EQ(catalogue.limitsAsked.back(), row.limitAfter);
    }
}

TEST(ProductsListLogic, aDepartmentStopsAskingOnceAPageComesBackShort)
{
    // 900 products, 300 of them in the department; the count of the whole list stays 900.
    FakeCatalogue catalogue{numbered(900, 3)};
    ProductsListLogic logic(catalogue.sources());
    logic.setDepartment(QStringLiteral("Bebidas"));
    ProductsListPage page = logic.build();
    EXPECT_EQ(page.rows.size(), 200u);
    EXPECT_TRUE(page.hasMore);
    logic.requestMore();
    logic.growLimit();
    page = logic.build();
    // The second build allows 400 rows and the department has 300, so the page is short. Comparing
    // with the count of 900 would have kept hasMore true for good.
    EXPECT_EQ(page.rows.size(), 300u);
    EXPECT_FALSE(page.hasMore) << "a short page is the end of the department, whatever the count says";
}

TEST(ProductsListLogic, aListOfWholePagesAsksOnceMoreAndThenStops)
{
    // No count is read per build: a full page may have more behind it, a short one is the end.
    FakeCatalogue catalogue{numbered(400)};
    ProductsListLogic logic(catalogue.sources());
    // The limits are 200, 400 and 600 against 400 products. The second page is exactly full, so it
    // still promises more, and only the third build, with 400 rows for 600 places, shows the end.
    const bool expectedMore[] = {true, true, false};
    for (const bool more : expectedMore) {
        const ProductsListPage page = logic.build();
        EXPECT_EQ(page.hasMore, more) << page.rows.size();
        logic.requestMore();
        logic.growLimit();
    }
    EXPECT_EQ(logic.build().rows.size(), 400u);
    EXPECT_EQ(logic.count(), 400);
}

TEST(ProductsListLogic, ordersTheFullListByUrgencyOnly)
{
    std::vector<Product> products = {product(1), product(2), product(3), product(4)};
    FakeCatalogue catalogue{products};
    ProductsListSources sources = catalogue.sources();
    // Cover is stock divided by daily rate: p0002 has 2 / 1 = 2 days and p0003 has 30 / 1 = 30
    // days. p0001 has stock but no rate, so it has no days of cover and goes last, while p0004
    // goes first for its suggestion although it has no rate either.
    sources.stockOf = [](const Product &p) { return p.id == QStringLiteral("p0002") ? 2.0 : 30.0; };
    sources.dailyRates = [] {
        return QHash<QString, double>{{QStringLiteral("p0002"), 1.0}, {QStringLiteral("p0003"), 1.0}};
    };
    sources.hasActionableSuggestion = [](const Product &p) { return p.id == QStringLiteral("p0004"); };
    struct Row
    {
        const char *name;
        std::function<void(ProductsListLogic &)> choose;
        QStringList order;
    };
    const Row rows[] = {
        {"no search, filter or department: a pending suggestion, then days of cover, then no sales",
         [](ProductsListLogic &) {},
         {"p0004", "p0002", "p0003", "p0001"}},
        {"a search keeps the catalogue's order",
         [](ProductsListLogic &l) { l.setSearch(QStringLiteral("Producto")); },
         {"p0001", "p0002", "p0003", "p0004"}},
        {"a filter keeps the catalogue's order",
         [](ProductsListLogic &l) { l.setFilter(CatalogFilter::priced); },
         {"p0001", "p0002", "p0003", "p0004"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The sources are passed as a copy, so each row starts with a logic that has no search or
        // filter left from the one before.
        ProductsListLogic logic(sources);
        row.choose(logic);
        QStringList shown;
        for (const Product &p : logic.build().rows) {
            shown << p.id;
        }
        EXPECT_EQ(shown, row.order);
    }
}

TEST(ProductsListLogic, theSuggestionViewsCountWhatTheyShowAndNeverPage)
{
    FakeCatalogue catalogue{numbered(450)};
    ProductsListSources sources = catalogue.sources();
    sources.runningOut = [](const QString &text) {
        return text.isEmpty() ? std::vector<Product>{product(7), product(8)}
                              : std::vector<Product>{product(7)};
    };
    sources.expiring = [](const QString &) { return std::vector<Product>{product(5)}; };
    sources.hasMarkdownSuggestion = [](const Product &p) { return p.id.endsWith(QLatin1Char('3')); };
    struct Row
    {
        ProductsView view;
        const char *search;
        qint64 count;
    };
    // The order and expiring views take their rows from their own source, so the count is the size
    // of what that returns. Markdown instead picks from the loaded rows: among p0000 to p0199 the
    // ids ending in 3 are 20, where all 450 products would give 45. The total stays at 450
    // throughout, since it describes the catalogue and not the view.
    const Row rows[] = {{ProductsView::order, "", 2},
                        {ProductsView::order, " 7 ", 1},
                        {ProductsView::expiring, "", 1},
                        {ProductsView::markdown, "", 20}}; // only loaded rows: 200 of 450
    for (const Row &row : rows) {
        SCOPED_TRACE(row.count);
        ProductsListLogic logic(sources);
        logic.setView(row.view);
        logic.setSearch(QString::fromUtf8(row.search));
        const ProductsListPage page = logic.build();
        EXPECT_EQ(logic.count(), row.count);
        EXPECT_EQ(static_cast<qint64>(page.rows.size()), row.count);
        EXPECT_EQ(page.total, 450);
        EXPECT_FALSE(page.hasMore);
    }
}

TEST(WithThousands, groupsDigitsByThree)
{
    struct Row
    {
        qint64 value;
        const char *expected;
    };
    // 999 and 1000 sit on either side of the first separator, and the negative value shows that
    // the sign is not counted as a digit when grouping.
    const Row rows[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-45000, "-45,000"}};
    for (const Row &row : rows) {
        EXPECT_EQ(withThousands(row.value), QString::fromUtf8(row.expected));
    }
}

namespace {

// The list on a window, found by its keys as a person sees it.
struct ShownList
{
    // The view gets the address of window as its parent, so window must stay declared before view
    // to be constructed first. The actions write to members through this, which ties them to this
    // object's address.
    explicit ShownList(ProductsListSources sources, int width = 1100)
        : view(new ProductsListView(
            std::move(sources),
            ProductsListView::Actions{.onRow = [this](const Product &p) { tapped = p.id; },
                                      .onNewProduct = [this] { ++newProductAsked; }},
            &window))
    {
        window.resize(width, 700);
        // No layout manages the window, so the view has to be given its size by hand.
        view->resize(window.size());
        window.show();
    }

    QWidget *shown(const QString &key)
    {
        QCoreApplication::processEvents();
        // processEvents() does not carry out deleteLater() requests, so they are sent explicitly.
        // Without this, widgets already replaced by a rebuild would still be found under the same
        // key.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *found : window.findChildren<QWidget *>(key)) {
            // Several widgets may share a key, so hidden ones are passed over. Null means that
            // none is visible, and callers assert on it before clicking.
            if (found->isVisibleTo(&window)) {
                return found;
            }
        }
        return nullptr;
    }

    int rowsShown()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int rows = 0;
        for (QWidget *found : window.findChildren<QWidget *>()) {
            // Counts by the key's prefix whether or not the widget is visible, so it gives the
            // rows that have been built and not those in sight.
            rows += found->objectName().startsWith(QStringLiteral("producto-")) ? 1 : 0;
        }
        return rows;
    }

    void sheet(const QString &name)
    {
        const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
        // Pictures are written only when the environment variable names a folder; otherwise the
        // call does nothing and the test runs the same.
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QCoreApplication::processEvents();
            window.grab().save(QDir(folder).filePath(name));
        }
    }

    QWidget window;
    ProductsListView *view;
    QString tapped{};
    int newProductAsked = 0;
};

} // namespace

TEST(ProductsListView, searchesAndLoadsTheNextPageAtTheBottom)
{
    FakeCatalogue catalogue{numbered(450)};
    ShownList list(catalogue.sources());
    list.sheet(QStringLiteral("products_list_1100.png"));
    EXPECT_EQ(list.view->page().rows.size(), 200u);
    EXPECT_GT(list.rowsShown(), 0) << "the table builds the rows of the page it shows";
    LDataTable *table = list.view->table()->table();
    ASSERT_TRUE(table->logic().range());
    // Pages count from zero, so the last one is pages - 1. The range is asserted first because it
    // is dereferenced here.
    const int lastPage = table->logic().range()->pages - 1;
    table->change([lastPage](LDataTableLogic &state) { state.setPage(lastPage); });
    // Reaching the table's last page makes the view load more by itself, raising the limit from
    // 200 to 400. That happens later in the event loop, hence the wait of up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.view->page().rows.size() == 400; }, 5000));

    auto *search = qobject_cast<QLineEdit *>(list.shown(QStringLiteral("tabla-buscar")));
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, QStringLiteral("0042"));
    // Only "Producto 0042" contains the typed digits among the 450. rowsShown() also runs the
    // pending events, so the rebuilt table is in place before the row is looked up.
    EXPECT_EQ(list.rowsShown(), 1);
    QWidget *row = list.shown(QStringLiteral("producto-p0042"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(list.tapped, QStringLiteral("p0042"));
}

TEST(ProductsListView, anEmptyCatalogueInvitesTheFirstProduct)
{
    FakeCatalogue catalogue{};
    ShownList list(catalogue.sources(), 480);
    list.sheet(QStringLiteral("products_list_empty_480.png"));
    // This button is looked up by the key of the empty state, and clicking it must reach
    // onNewProduct exactly once.
    QWidget *button = list.shown(QStringLiteral("products-new-empty"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(list.newProductAsked, 1);
}
