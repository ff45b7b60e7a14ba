/*
 * Drives real LDataTable widgets in a test window with clicks and key presses, then reads their
 * labels, geometry and row state. An LDataTableSpec describes columns, rows and filters; the table
 * builds the visible rows from it and keeps its state in logic() when setSpec replaces it. Child
 * widgets are looked up by object name, so those names are part of what is checked. Tests
 * generally call settle() after showing or changing a table before they read the result. The
 * helpers supply a bare spec and a fully filtered one.
 */
#include "ui/design/table/l_data_table.h"

#include "design_fixture.h"
#include "ui/design/overlay/l_menu.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/signal/l_signal_pager.h"
#include "ui/design/table/l_data_table_toolbar.h"
#include "ui/design/tokens/l_text_label.h"

#include <QLineEdit>
#include <QTest>

namespace {

// Room for exactly ten rows of 52 (a desk window) under the header, with the pager below.
constexpr int tenRowsHigh = 1 + 34 + 10 * 52 + 49 + 1;

// Leaves search, views, groups, sort keys and row keys unset, so a test that needs one must add it
// before the table is built.
LDataTableSpec plainTable(int rows)
{
    LDataTableSpec spec;
    spec.columns = {{.label = QStringLiteral("Producto")},
                    {.label = QStringLiteral("Precio"), .width = 120, .alignEnd = true}};
    spec.rowCount = rows;
    // One widget per column, in column order. The flag on the second cell goes with the column's
    // end alignment.
    spec.buildRow = [](int row) {
        return QList<QWidget *>{LDataTable::cellText(QStringLiteral("Producto %1").arg(row)),
                                LDataTable::cellText(QStringLiteral("$%1.00").arg(row), true)};
    };
    spec.emptyText = QStringLiteral("Todavía no hay productos");
    return spec;
}

QString rangeText(const QWidget *table)
{
    const auto *range = table->findChild<LTextLabel *>(QStringLiteral("tabla-rango"));
    // The fallback text turns a missing range label into a readable mismatch instead of a null
    // dereference.
    return range != nullptr ? range->text() : QStringLiteral("(sin paginador)");
}

QStringList shownKeys(const LDataTable &table)
{
    QStringList keys;
    // Follows shownRows(), so the keys cover the page on display, in display order, and not the
    // whole filtered list.
    for (const int row : table.shownRows()) {
        keys << table.rowKey(row);
    }
    return keys;
}

void click(QWidget *parent, const QString &key)
{
    auto *target = parent->findChild<QWidget *>(key);
    // The assertion returns from this helper only; the calling test carries on after the failure.
    // It works here because the helper returns void, which ASSERT macros require.
    ASSERT_NE(target, nullptr) << key.toStdString();
    QTest::mouseClick(target, Qt::LeftButton);
}

} // namespace

using LDataTables = DesignFixture;

TEST_F(LDataTables, pagesFitTheHeightAndThePagerReadsTheRange)
{
    QWidget *window = makeWindow({1280, 800});
    auto *table = new LDataTable(plainTable(25), window);
    // The height adds up to 1 + 34 + 520 + 49 + 1 = 605, which leaves room for ten rows of 52.
    // Changing the row, header or pager height shifts the page ranges below.
    table->setGeometry(0, 0, 900, tenRowsHigh);
    table->show();
    settle();
    EXPECT_EQ(table->rowHeight(), 52);
    EXPECT_EQ(table->shownRows().size(), 10);
    EXPECT_EQ(rangeText(table), QString::fromUtf8("1–10 de 25"));
    click(table, QStringLiteral("pagina-siguiente"));
    // The label is one-based and includes both ends: rows 10 to 19 read as "11–20".
    EXPECT_EQ(rangeText(table), QString::fromUtf8("11–20 de 25"));
    click(table, QStringLiteral("pagina-3"));
    EXPECT_EQ(rangeText(table), QString::fromUtf8("21–25 de 25"));
    // Row keys are zero-based, so the range "21–25" corresponds to keys 20 to 24. Without rowKeys
    // the name is built from the row index.
    EXPECT_EQ(shownKeys(*table), (QStringList{"renglon-lista-20", "renglon-lista-21", "renglon-lista-22",
                                              "renglon-lista-23", "renglon-lista-24"}));
    EXPECT_FALSE(table->findChild<QWidget *>(QStringLiteral("pagina-siguiente"))->isEnabled());
    // Fewer rows than the page asked for: the shown page is clamped, the requested one stays.
    LDataTableSpec fewer = plainTable(4);
    table->setSpec(fewer);
    settle();
    EXPECT_EQ(rangeText(table), QString::fromUtf8("1–4 de 4"));
    // Page index 2 was requested by clicking "pagina-3". Four rows fit on one page, so page 0 is
    // shown, but the request is kept and applies again once there are enough rows.
    EXPECT_EQ(table->logic().page(), 2);
    LDataTableSpec more = plainTable(25);
    // The total changes only the figure after "de". Paging still runs on the 25 rows at hand, so
    // the table returns to its third page.
    more.totalCount = 300;
    table->setSpec(more);
    settle();
    EXPECT_EQ(rangeText(table), QString::fromUtf8("21–25 de 300"));
}

TEST_F(LDataTables, buildsOnlyTheRowsOfThePageShown)
{
    QWidget *window = makeWindow({1280, 800});
    int built = 0;
    LDataTableSpec spec = plainTable(50000);
    // The counter is incremented on each build of a row, including repeated ones. The list holds
    // one cell for two columns, which the table accepts.
    spec.buildRow = [&built](int row) {
        ++built;
        return QList<QWidget *>{LDataTable::cellText(QString::number(row))};
    };
    auto *table = new LDataTable(spec, window);
    table->setGeometry(0, 0, 900, tenRowsHigh);
    table->show();
    settle();
    // The limit leaves room for three builds of a ten-row page, since layout may build the page
    // more than once. Building the whole list would give 50000.
    EXPECT_LE(built, 30) << "only pages are built, never the whole list";
    // The pattern matches the names rows get by default, so this counts the row widgets that exist
    // now, not those built along the way.
    EXPECT_EQ(table->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^renglon-lista-"))).size(),
              10);
}

TEST_F(LDataTables, searchSortAndViewsSurviveTheScreensRebuild)
{
    QWidget *window = makeWindow({1280, 800});
    QStringList names;
    for (int i = 0; i < 30; ++i) {
        // Even rows are "Café", odd rows "Té", so the unaccented query "cafe" leaves 15 of the 30.
        names << (i % 2 == 0 ? QStringLiteral("Café %1").arg(i) : QStringLiteral("Té %1").arg(i));
    }
    LDataTableSpec spec = plainTable(30);
    spec.searchHint = QStringLiteral("Buscar");
    spec.searchTexts = names;
    spec.views = QList<LDataOption>{{"todos", "Todos"}, {"pares", "Pares"}};
    QList<QSet<QString>> rowViews;
    for (int i = 0; i < 30; ++i) {
        // The view holds the multiples of four from 0 to 28, eight rows. They are all even, so
        // they also pass the "cafe" search.
        rowViews << (i % 4 == 0 ? QSet<QString>{QStringLiteral("pares")} : QSet<QString>{});
    }
    spec.rowViews = rowViews;
    // The key is the negated row number, so one ascending tap puts row 28 first (key -28) and row
    // 0 last.
    spec.columns[1].sortKey = [](int row) { return QVariant(-row); };
    auto *table = new LDataTable(spec, window);
    table->setGeometry(0, 0, 900, 700);
    table->show();
    settle();
    auto *search = table->findChild<QLineEdit *>(QStringLiteral("tabla-buscar"));
    ASSERT_NE(search, nullptr);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("cafe"));
    EXPECT_EQ(table->visibleRows().size(), 15);
    click(table, QStringLiteral("ordenar-1"));
    click(table, QStringLiteral("filtro-pares"));
    EXPECT_EQ(table->visibleRows(), (QList<int>{28, 24, 20, 16, 12, 8, 4, 0}));
    // This has to follow the click on the view, because choosing a view through that control goes
    // back to page 0.
    table->logic().setPage(1);
    // The screen rebuilds with new rows: the state stays, and so does the search field's text.
    table->setSpec(spec);
    settle();
    EXPECT_EQ(table->logic().query(), QStringLiteral("cafe"));
    EXPECT_EQ(table->logic().filter(), QStringLiteral("pares"));
    EXPECT_EQ(table->logic().sortColumn(), 1);
    EXPECT_EQ(table->logic().page(), 1);
    // The pointer was taken before setSpec, so this also requires the toolbar to keep the same
    // field instead of building a new one.
    EXPECT_EQ(search->text(), QStringLiteral("cafe"));
    EXPECT_EQ(table->visibleRows().size(), 8);
    // Shortens the query to "caf". The reset to page 0 comes from typing; the same query arriving
    // through setSpec left the page alone.
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(table->logic().page(), 0) << "typing goes back to the first page";
}

TEST_F(LDataTables, anEmptyTableNamesTheSearchOrShowsItsEmptyText)
{
    QWidget *window = makeWindow({1280, 800});
    LDataTableSpec spec = plainTable(3);
    spec.searchHint = QStringLiteral("Buscar");
    spec.searchTexts = QStringList{"uno", "dos", "tres"};
    auto *table = new LDataTable(spec, window);
    table->setGeometry(0, 0, 900, 500);
    table->show();
    settle();
    auto *search = table->findChild<QLineEdit *>(QStringLiteral("tabla-buscar"));
    QTest::keyClicks(search, QStringLiteral("xyz"));
    auto *empty = table->findChild<LTextLabel *>(QStringLiteral("tabla-vacia"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QString::fromUtf8("Nada coincide con «xyz»."));
    EXPECT_FALSE(table->findChild<SPager *>()->isVisible()) << "no pager without rows";
    // The query must be emptied first, because it survives setSpec and a remaining "xyz" would
    // still be quoted in the message.
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    table->setSpec(plainTable(0));
    // Read without settle(), so setSpec has to update the empty label before it returns.
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("Todavía no hay productos"));
}

TEST_F(LDataTables, rowsReportTapsCarryTheirKeysAndShowOnlyTheirCells)
{
    QWidget *window = makeWindow({1280, 800});
    QList<int> tapped;
    LDataTableSpec spec = plainTable(3);
    // The table has two columns. Row 1 gives one cell and the others three, which covers both a
    // list that is too short and one that is too long.
    spec.buildRow = [](int row) {
        QList<QWidget *> cells{LDataTable::cellText(QStringLiteral("fila %1").arg(row))};
        if (row != 1) {
            cells << LDataTable::cellText(QStringLiteral("$1.00"), true)
                  << LDataTable::cellText(QStringLiteral("sobra"));
        }
        return cells;
    };
    spec.onRowTap = [&](int row) { tapped << row; };
    spec.selectedRow = 2;
    // Three cases in one list: row 0 has a key, row 1 a blank one, and row 2 lies past the end.
    // The last two fall back to the name made from the index.
    spec.rowKeys = QStringList{QStringLiteral("producto-a"), QString()};
    spec.fitContent = true;
    auto *table = new LDataTable(spec, window);
    // With fitContent the size hint covers the rows, so the height is taken from it and no pager
    // is needed.
    table->setGeometry(0, 0, 900, table->sizeHint().height());
    table->show();
    settle();
    auto *first = table->findChild<QWidget *>(QStringLiteral("producto-a"));
    auto *second = table->findChild<QWidget *>(QStringLiteral("renglon-lista-1"));
    auto *third = table->findChild<QWidget *>(QStringLiteral("renglon-lista-2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    // The point is in the row's own coordinates. The callback receives the row index, 2, whatever
    // key the row carries.
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(400, 10));
    EXPECT_EQ(tapped, QList<int>{2});
    EXPECT_EQ(second->findChildren<LTextLabel *>().size(), 1);
    EXPECT_EQ(first->findChildren<LTextLabel *>().size(), 2) << "a third cell has no column";
    // Samples a pixel near the top edge of the row. Only the selected row may have this fill, so
    // the first row is checked to differ.
    EXPECT_EQ(third->grab().toImage().pixelColor(300, 5), QColor::fromRgba(0xFFEAF2FF));
    EXPECT_NE(first->grab().toImage().pixelColor(300, 5), QColor::fromRgba(0xFFEAF2FF));
    EXPECT_EQ(table->findChild<SPager *>()->isVisible(), false) << "a table fitted to its rows is not paged";
}

TEST_F(LDataTables, theEndOfTheRowsIsToldAfterTheLayout)
{
    QWidget *window = makeWindow({1280, 800});
    int told = 0;
    // Fifteen rows with ten per page: the last row first appears on page two.
    LDataTableSpec spec = plainTable(15);
    spec.onEndReached = [&] { ++told; };
    auto *table = new LDataTable(spec, window);
    table->setGeometry(0, 0, 900, tenRowsHigh);
    table->show();
    settle();
    EXPECT_EQ(told, 0) << "the first page does not reach the end";
    click(table, QStringLiteral("pagina-2"));
    // The click has already switched the page, but the notice is still pending. It runs during
    // settle(), so a callback that replaces the spec does not run inside the layout.
    EXPECT_EQ(told, 0) << "not during the layout";
    settle();
    EXPECT_EQ(told, 1);
}

TEST_F(LDataTables, aBareTableHasNoToolbar)
{
    QWidget *window = makeWindow({1280, 800});
    auto *table = new LDataTable(plainTable(2), window);
    table->setGeometry(0, 0, 900, 400);
    table->show();
    settle();
    auto *toolbar = table->findChild<LDataTableToolbar *>();
    ASSERT_NE(toolbar, nullptr);
    // The toolbar widget exists even when it has nothing to offer and is hidden. Its search field
    // and filter button are not created at all.
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_EQ(table->findChild<QWidget *>(QStringLiteral("tabla-buscar")), nullptr);
    EXPECT_EQ(table->findChild<QWidget *>(QStringLiteral("tabla-filtros")), nullptr);
}

namespace {

// Five views and one group of two options, like the promotions list.
LDataTableSpec promotions()
{
    LDataTableSpec spec = plainTable(12);
    spec.searchHint = QStringLiteral("Buscar promoción");
    QStringList texts;
    QList<QSet<QString>> views;
    QStringList kinds;
    for (int i = 0; i < 12; ++i) {
        texts << QStringLiteral("Promo %1").arg(i);
        // Even rows are active and odd rows paused, six each; no row is in "vencidas" or
        // "futuras". Rows 0 to 3 are "2x1" and rows 4 to 11 "descuento".
        views << QSet<QString>{i % 2 == 0 ? QStringLiteral("activas") : QStringLiteral("pausadas")};
        kinds << (i < 4 ? QStringLiteral("2x1") : QStringLiteral("descuento"));
    }
    spec.searchTexts = texts;
    spec.views = QList<LDataOption>{{"todas", "Todas"},
                                    {"activas", "Activas"},
                                    {"pausadas", "Pausadas"},
                                    {"vencidas", "Vencidas"},
                                    {"futuras", "Futuras"}};
    spec.rowViews = views;
    spec.groups = {{.id = QStringLiteral("tipo"),
                    .label = QStringLiteral("Tipo"),
                    .options = {{"2x1", "2x1"}, {"descuento", "Descuento"}},
                    .values = kinds}};
    spec.countLabel = [](int count) { return QStringLiteral("%1 promociones").arg(count); };
    return spec;
}

// Tests ask for the panel again after a click that changes the menu, so they don't rely on an
// earlier pointer still being the current panel.
QWidget *menuPanel(LDataTable &table)
{
    return table.filterMenu().panel();
}

} // namespace

TEST_F(LDataTables, theFilterButtonSaysWhatFilters)
{
    QWidget *window = makeWindow({1280, 800});
    auto *table = new LDataTable(promotions(), window);
    table->setGeometry(0, 0, 1000, 700);
    table->show();
    settle();
    auto *toolbar = table->findChild<LDataTableToolbar *>();
    auto *seg = toolbar->findChild<SSeg *>();
    ASSERT_NE(seg, nullptr);
    auto *count = table->findChild<LTextLabel *>(QStringLiteral("tabla-conteo"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("12 promociones"));
    auto *filter = toolbar->filterButton();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isVisible());
    // With nothing active the name is the plain label. Otherwise the number of active filters
    // follows it, as in "Activas 1".
    EXPECT_EQ(filter->accessibleName(), QStringLiteral("Filtros"));
    EXPECT_EQ(table->logic().activeCount(), 0);
    // The views control names its counts on every view but the first.
    EXPECT_EQ(table->logic().viewCount(QStringLiteral("activas")), 6);
    EXPECT_EQ(table->logic().viewCount(QStringLiteral("vencidas")), 0);
    table->logic().setPage(1);
    click(seg, QStringLiteral("filtro-activas"));
    EXPECT_EQ(table->logic().page(), 0);
    EXPECT_EQ(filter->accessibleName(), QStringLiteral("Activas 1"));
    QTest::mouseClick(filter, Qt::LeftButton);
    settle();
    ASSERT_TRUE(table->filterMenu().isOpen());
    QWidget *panel = menuPanel(*table);
    ASSERT_NE(panel, nullptr);
    // Option widgets exist only while their section is open, so the section has to be opened
    // before "filtro-tipo-2x1" can be found.
    click(panel, QStringLiteral("filtros-seccion-tipo"));
    settle();
    click(menuPanel(*table), QStringLiteral("filtro-tipo-2x1"));
    settle();
    // A view plus an option makes two filters, hence the general label. Even rows among 0 to 3
    // leave 0 and 2.
    EXPECT_EQ(filter->accessibleName(), QStringLiteral("Filtros 2"));
    EXPECT_EQ(table->visibleRows(), (QList<int>{0, 2}));
    EXPECT_TRUE(table->filterMenu().isOpen()) << "ticking keeps the menu open";
    click(menuPanel(*table), QStringLiteral("filtros-listo"));
    settle();
    EXPECT_FALSE(table->filterMenu().isOpen());
}

TEST_F(LDataTables, removingFiltersKeepsTheSearch)
{
    QWidget *window = makeWindow({1280, 800});
    auto *table = new LDataTable(promotions(), window);
    table->setGeometry(0, 0, 1000, 700);
    table->show();
    settle();
    QTest::keyClicks(table->findChild<QLineEdit *>(QStringLiteral("tabla-buscar")),
                     QStringLiteral("promo 1"));
    // Both changes go through change(), and the visible rows are read right after it. Odd rows
    // matching "promo 1" are 1 and 11, and of those only 11 is a "descuento".
    table->change([](LDataTableLogic &state) {
        state.setView(QStringLiteral("pausadas"));
        state.toggle(QStringLiteral("tipo"), QStringLiteral("descuento"));
    });
    EXPECT_EQ(table->visibleRows(), (QList<int>{11}));
    QTest::mouseClick(table->findChild<LDataTableToolbar *>()->filterButton(), Qt::LeftButton);
    settle();
    click(menuPanel(*table), QStringLiteral("filtros-quitar"));
    settle();
    EXPECT_TRUE(table->filterMenu().isOpen());
    EXPECT_EQ(table->logic().query(), QStringLiteral("promo 1"));
    // Clearing drops the view and the option but not the query, so "promo 1" again matches rows 1,
    // 10 and 11.
    EXPECT_EQ(table->visibleRows(), (QList<int>{1, 10, 11}));
    EXPECT_EQ(table->logic().activeCount(), 0);
}

TEST_F(LDataTables, sectionsOfTheFilterMenuOpenOneAtATime)
{
    QWidget *window = makeWindow({1280, 800});
    LDataTableSpec spec = promotions();
    // The logic opens "mostrar" by default, but that section belongs to the views. Without them it
    // is not built, and the menu starts with every section closed.
    spec.views.reset();
    spec.rowViews.reset();
    auto *table = new LDataTable(spec, window);
    table->setGeometry(0, 0, 1000, 700);
    table->show();
    settle();
    QTest::mouseClick(table->findChild<LDataTableToolbar *>()->filterButton(), Qt::LeftButton);
    settle();
    QWidget *panel = menuPanel(*table);
    EXPECT_EQ(panel->findChild<QWidget *>(QStringLiteral("filtros-seccion-mostrar")), nullptr);
    EXPECT_EQ(panel->findChild<QWidget *>(QStringLiteral("filtro-tipo-2x1")), nullptr)
        << "without views every section starts closed";
    click(panel, QStringLiteral("filtros-seccion-tipo"));
    settle();
    EXPECT_NE(menuPanel(*table)->findChild<QWidget *>(QStringLiteral("filtro-tipo-2x1")), nullptr);
    click(menuPanel(*table), QStringLiteral("filtros-seccion-tipo"));
    settle();
    EXPECT_EQ(table->logic().openSection(), std::nullopt);
}

TEST_F(LDataTables, aNarrowToolbarStacksTheViewsUnderTheSearch)
{
    QWidget *window = makeWindow({1280, 800});
    auto *table = new LDataTable(promotions(), window);
    // A width of 560 counts as narrow and 1000 does not; the test fixes no exact limit between
    // them.
    table->setGeometry(0, 0, 560, 700);
    table->show();
    settle();
    EXPECT_TRUE(table->isNarrow());
    auto *toolbar = table->findChild<LDataTableToolbar *>();
    auto *search = toolbar->search();
    auto *seg = toolbar->findChild<SSeg *>();
    auto *filter = toolbar->filterButton();
    EXPECT_GT(seg->y(), search->geometry().bottom());
    EXPECT_EQ(seg->x(), 0);
    EXPECT_LT(filter->width(), 60) << "the filter button drops its label";
    // QRect::right() is x + width - 1, so this equality means the button ends flush with the
    // toolbar's right edge.
    EXPECT_EQ(filter->geometry().right(), toolbar->width() - 1);
    table->resize(1000, 700);
    settle();
    EXPECT_FALSE(table->isNarrow());
    // On one row the views are centred on the search field: half the height difference is added to
    // its top.
    EXPECT_EQ(toolbar->findChild<SSeg *>()->y(), search->y() + (search->height() - seg->height()) / 2);
    EXPECT_EQ(search->width(), 260);
}
