/*
 * Checks the row-selection state behind a data table without building a widget. A test hands
 * content to LDataTableLogic, changes the query, view, group options, sort or page, then reads
 * back row indexes, labels and counts. Search, view and groups each narrow the same list of rows,
 * and sorting reorders what is left. That state lives in the logic object and outlasts a new
 * setContent, so the order of calls within a test matters. Text folding is checked on its own
 * because search matching depends on it.
 */
#include "ui/design/table/l_data_table_logic.h"

#include <gtest/gtest.h>

namespace {

// Half-open: range(0, 4) gives 0, 1, 2, 3, and equal bounds give an empty list.
QList<int> range(int from, int to)
{
    QList<int> rows;
    for (int i = from; i < to; ++i) {
        rows << i;
    }
    return rows;
}

LDataContent content(const QStringList &texts)
{
    // The row count comes from the list itself, so each row has a search text at its own index.
    return {.rowCount = int(texts.size()), .searchTexts = texts};
}

} // namespace

TEST(DataTableFold, takesOffOnlyTheTableOwnAccents)
{
    struct Row
    {
        const char *text, *folded;
    };
    // Vowels with an acute or grave accent and ü lose their mark, while ñ and the other umlauts
    // keep theirs. Lowercasing still applies to ñ, so "ÑANDÚ" becomes "ñandu". Spaces pass through
    // unchanged, which means any trimming has to happen outside the fold.
    const Row rows[] = {{"Café con leche", "cafe con leche"},
                        {"CAFÉ", "cafe"},
                        {"àèìòù ÀÈÌÒÙ", "aeiou aeiou"},
                        {"Pingüino", "pinguino"},
                        {"niño", "niño"},
                        {"äëïö", "äëïö"},
                        {"  dos  blancos ", "  dos  blancos "},
                        {"ÑANDÚ", "ñandu"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(dataTableFold(QString::fromUtf8(row.text)), QString::fromUtf8(row.folded));
    }
}

TEST(DataTableLogic, searchFindsFoldedTextAndIgnoresBlankQueries)
{
    LDataTableLogic logic;
    logic.setContent(content({QStringLiteral("Café con leche"), QStringLiteral("CAFÉ"),
                              QStringLiteral("Té verde"), QString::fromUtf8("niño")}));
    struct Row
    {
        const char *query;
        QList<int> rows;
    };
    // The query is trimmed at its ends but keeps inner spaces: " te " finds "Té verde", and "e c"
    // matches across the words of "cafe con leche". "nino" finds nothing because folding keeps the
    // ñ.
    const Row rows[] = {{"cafe", {0, 1}},      {"CAFE", {0, 1}}, {"nino", {}}, {"niño", {3}},
                        {"   ", {0, 1, 2, 3}}, {" te ", {2}},    {"e c", {0}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.query);
        logic.setQuery(QString::fromUtf8(row.query));
        EXPECT_EQ(logic.visible(), row.rows);
    }
}

TEST(DataTableLogic, rowsWithoutASearchTextOnlyShowWithAnEmptySearch)
{
    LDataTableLogic logic;
    // Two texts for four rows: rows 2 and 3 have no entry, so a non-blank query can't match them.
    logic.setContent(
        {.rowCount = 4, .searchTexts = QStringList{QStringLiteral("uno"), QStringLiteral("dos")}});
    EXPECT_EQ(logic.visible(), range(0, 4));
    logic.setQuery(QStringLiteral("o"));
    EXPECT_EQ(logic.visible(), (QList<int>{0, 1}));
    // The query "o" is still set here. Leaving searchTexts out altogether switches the search off,
    // unlike a list that is merely too short.
    logic.setContent({.rowCount = 4});
    EXPECT_EQ(logic.visible(), range(0, 4)) << "without texts the search filters nothing";
}

TEST(DataTableLogic, groupsNarrowAndTheirOptionsAreAlternatives)
{
    LDataTableLogic logic;
    // A group's values are indexed by row: row 0 is "a", row 4 is "b". The second group stops
    // after four values, so row 4 has none there.
    LDataGroup kind{.id = QStringLiteral("tipo"), .values = {"a", "b", "c", "a", "b"}};
    LDataGroup place{.id = QStringLiteral("lugar"), .values = {"x", "x", "y", "y"}};
    logic.setContent({.rowCount = 5, .groups = {kind, place}});
    EXPECT_EQ(logic.visible(), range(0, 5)) << "nothing chosen filters nothing";
    logic.toggle(QStringLiteral("tipo"), QStringLiteral("a"));
    logic.toggle(QStringLiteral("tipo"), QStringLiteral("b"));
    // Options of one group are joined with "or", so "a" or "b" leaves 0, 1, 3 and 4. Different
    // groups are joined with "and": "y" holds for rows 2 and 3, and only row 3 passes both.
    EXPECT_EQ(logic.visible(), (QList<int>{0, 1, 3, 4}));
    logic.toggle(QStringLiteral("lugar"), QStringLiteral("y"));
    EXPECT_EQ(logic.visible(), (QList<int>{3})) << "row 4 has no value in the second group";
    // The count is of chosen options, not of groups: "a", "b" and "y" make three.
    EXPECT_EQ(logic.activeCount(), 3);
    // Toggling a chosen option a second time takes it out again.
    logic.toggle(QStringLiteral("tipo"), QStringLiteral("a"));
    EXPECT_EQ(logic.selectedIn(QStringLiteral("tipo")), QSet<QString>{QStringLiteral("b")});
    logic.clearFilters();
    EXPECT_EQ(logic.visible(), range(0, 5));
    EXPECT_EQ(logic.activeCount(), 0);
}

TEST(DataTableLogic, theFirstViewShowsEveryRowAndOthersFollowTheRowViews)
{
    LDataTableLogic logic;
    // The first view listed becomes the current one and ignores rowViews. Row 1 has an empty set
    // and row 3 no entry, yet both are shown under "todas".
    logic.setContent(
        {.rowCount = 4,
         .views = QList<LDataOption>{{"todas", "Todas"}, {"activas", "Activas"}, {"viejas", "Viejas"}},
         .rowViews = QList<QSet<QString>>{{"activas"}, {}, {"viejas"}}});
    EXPECT_EQ(logic.filter(), QStringLiteral("todas"));
    EXPECT_TRUE(logic.todos());
    EXPECT_EQ(logic.visible(), range(0, 4)) << "rows in no view and without an entry still show";
    // The logic stores the page as asked, even though four rows could hardly fill page 3. That
    // makes it possible to see which calls reset it.
    logic.setPage(3);
    logic.setView(QStringLiteral("activas"));
    EXPECT_EQ(logic.page(), 3) << "the menu's view choice keeps the page";
    EXPECT_EQ(logic.visible(), QList<int>{0});
    EXPECT_EQ(logic.activeCount(), 1);
    EXPECT_EQ(logic.filterButtonLabel(), QStringLiteral("Activas"));
    logic.chooseView(QStringLiteral("viejas"));
    EXPECT_EQ(logic.page(), 0) << "the views control goes back to the first page";
    EXPECT_EQ(logic.viewCount(QStringLiteral("viejas")), 1);
    // The first view reports no count at all, which differs from a count of zero.
    EXPECT_EQ(logic.viewCount(QStringLiteral("todas")), std::nullopt);
    // The view "viejas" is still active, so this makes two filters and the label turns from the
    // view's own name to the general one. The option counts although the content has no group "g".
    logic.toggle(QStringLiteral("g"), QStringLiteral("k"));
    EXPECT_EQ(logic.filterButtonLabel(), QStringLiteral("Filtros"));
}

TEST(DataTableLogic, theCurrentViewStaysWhenTheViewsChange)
{
    LDataTableLogic logic;
    logic.setContent({.rowCount = 1, .views = QList<LDataOption>{{"a", "A"}, {"b", "B"}}});
    logic.setView(QStringLiteral("b"));
    logic.setContent({.rowCount = 1, .views = QList<LDataOption>{{"c", "C"}}});
    EXPECT_EQ(logic.filter(), QStringLiteral("b"));
    EXPECT_FALSE(logic.todos());
    EXPECT_EQ(logic.viewSummary(), QString()) << "a view no longer listed has no label";
    LDataTableLogic noViews;
    noViews.setContent({.rowCount = 2});
    // Without views there is no current view to name, and that state counts as showing everything.
    EXPECT_EQ(noViews.filter(), std::nullopt);
    EXPECT_TRUE(noViews.todos());
}

TEST(DataTableLogic, threeTapsOnATitleSortUpDownAndBackToTheRowOrder)
{
    const QList<QVariant> prices{30, 10, 20};
    const QStringList names{QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("a")};
    LDataTableLogic logic;
    // The sort keys read these local lists by reference. The lists are declared before the logic,
    // so they are destroyed after it.
    LDataColumn price{.label = QStringLiteral("Precio"), .sortKey = [&](int row) { return prices.at(row); }};
    LDataColumn name{.label = QStringLiteral("Nombre"),
                     .sortKey = [&](int row) { return QVariant(names.at(row)); }};
    logic.setContent({.columns = {price, name}, .rowCount = 3});
    logic.setPage(2);
    logic.tapSort(0);
    // Prices by row are 30, 10, 20, so ascending order is rows 1, 2, 0. The second tap reverses
    // this to 0, 2, 1, and the third drops the sort column.
    EXPECT_EQ(logic.visible(), (QList<int>{1, 2, 0}));
    logic.tapSort(0);
    EXPECT_EQ(logic.visible(), (QList<int>{0, 2, 1}));
    logic.tapSort(0);
    EXPECT_EQ(logic.sortColumn(), std::nullopt);
    EXPECT_EQ(logic.visible(), (QList<int>{0, 1, 2}));
    logic.tapSort(1);
    // "C" has code 67, "a" 97 and "b" 98, which puts rows 1, 2, 0 in that order.
    EXPECT_EQ(logic.visible(), (QList<int>{1, 2, 0})) << "texts sort by character code: capitals first";
    EXPECT_EQ(logic.page(), 2) << "sorting keeps the page";
}

TEST(DataTableLogic, pagesFollowTheHeightAndTheShownPageIsClamped)
{
    LDataTableLogic logic;
    struct Row
    {
        const char *name;
        int visible;
        qreal height;
        int page;
        int first, end, pages, shown;
    };
    // Rows are 60 high. A height of 600 or 659 holds ten, so 25 rows need three pages and the last
    // covers 20 to 25, with end exclusive. A height of 10 holds none but is raised to one row, so
    // three rows make three pages.
    const Row rows[] = {{"first of three", 25, 600, 0, 0, 10, 3, 0},
                        {"last page is short", 25, 600, 2, 20, 25, 3, 2},
                        {"a partial row does not count", 25, 659, 0, 0, 10, 3, 0},
                        {"page beyond the end shows the last", 4, 600, 2, 0, 4, 1, 0},
                        {"no room still shows one row", 3, 10, 0, 0, 1, 3, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        logic.setPage(row.page);
        const LDataPage page = logic.pageFor(row.visible, row.height, 60);
        EXPECT_EQ(page.first, row.first);
        EXPECT_EQ(page.end, row.end);
        EXPECT_EQ(page.pages, row.pages);
        EXPECT_EQ(page.shown, row.shown);
        // Only the returned page is clamped. In the fourth case page 2 is requested and page 0
        // shown, while page() still answers 2.
        EXPECT_EQ(logic.page(), row.page) << "clamping leaves the requested page";
    }
    // With no height there is nothing to divide by, so every row lands on a single page.
    const LDataPage unbounded = logic.pageFor(40, std::nullopt, 60);
    EXPECT_EQ(unbounded.pages, 1);
    EXPECT_EQ(unbounded.end, 40);
}

TEST(DataTableLogic, emptyMessageQuotesTheTrimmedSearch)
{
    LDataTableLogic logic;
    // Without a query the caller's own text is returned as it is.
    EXPECT_EQ(logic.emptyMessage(QStringLiteral("Sin productos")), QStringLiteral("Sin productos"));
    logic.setQuery(QStringLiteral("  xyz "));
    EXPECT_EQ(logic.emptyMessage(QStringLiteral("Sin productos")),
              QString::fromUtf8("Nada coincide con «xyz»."));
}

TEST(DataTableLogic, sectionsOpenOneAtATime)
{
    LDataTableLogic logic;
    const LDataGroup group{.id = QStringLiteral("estado"), .values = {"a", "b", "a"}};
    // "mostrar" is open from the start, before any content is set. Tapping another section
    // replaces it, and tapping the open one leaves none open.
    EXPECT_EQ(logic.openSection(), QStringLiteral("mostrar"));
    logic.tapSection(QStringLiteral("estado"));
    EXPECT_EQ(logic.openSection(), QStringLiteral("estado"));
    logic.tapSection(QStringLiteral("estado"));
    EXPECT_EQ(logic.openSection(), std::nullopt);
    EXPECT_EQ(logic.groupSummary(group), QStringLiteral("Todos"));
    logic.toggle(group.id, QStringLiteral("a"));
    EXPECT_EQ(logic.groupSummary(group), QStringLiteral("1 elegido"));
    logic.toggle(group.id, QStringLiteral("b"));
    EXPECT_EQ(logic.groupSummary(group), QStringLiteral("2 elegidos"));
    // The count comes from the group passed in, where "a" stands at rows 0 and 2. This logic was
    // never given content; only the selections are looked up by group id.
    EXPECT_EQ(logic.optionCount(group, QStringLiteral("a")), 2);
}
