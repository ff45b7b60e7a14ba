/*
 * Checks which page numbers a pager offers, how it answers clicks and keys, and how a paged list
 * cuts its items into pages by height. Pages count from zero in specs and callbacks but from one
 * in texts and object names, so pagina-1 is page 0. The pager only reports the wanted page through
 * onPage; its owner has to hand back a new spec for the page to turn. The paged list sits on top
 * of this and keeps the current page itself.
 */
#include "ui/design/signal/l_signal_pager.h"

#include "design_fixture.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QTest>

namespace {

// A negative entry marks a run of skipped pages and turns into an ellipsis; the others are page
// indexes and are raised by one. For page 3 of 8 the text reads "1, …, 3, 4, 5, …, 8", with the
// current page shown as 4.
QString entriesText(int page, int pages)
{
    QStringList shown;
    for (const int entry : pagerEntries(page, pages)) {
        shown << (entry < 0 ? QString::fromUtf8("…") : QString::number(entry + 1));
    }
    return shown.join(QStringLiteral(", "));
}

QString rangeOf(const QWidget *pager)
{
    // findChild() searches the whole subtree, so this takes a bare pager as well as a list that
    // contains one.
    return pager->findChild<LTextLabel *>(QStringLiteral("tabla-rango"))->text();
}

} // namespace

TEST(SPager, skippedPagesBecomeOneEllipsis)
{
    struct Row
    {
        int page, pages;
        const char *entries;
    };
    // Seven pages are still listed in full, eight are not. Beyond that the first, the last, the
    // current page and its direct neighbours remain: index 9 of 20 keeps 9, 10 and 11. On the
    // first or last page one neighbour is missing, and with no pages the text is empty.
    const Row rows[] = {{3, 8, "1, …, 3, 4, 5, …, 8"},
                        {0, 7, "1, 2, 3, 4, 5, 6, 7"},
                        {0, 3, "1, 2, 3"},
                        {0, 20, "1, 2, …, 20"},
                        {9, 20, "1, …, 9, 10, 11, …, 20"},
                        {19, 20, "1, …, 19, 20"},
                        {0, 1, "1"},
                        {0, 0, ""}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.entries);
        EXPECT_EQ(entriesText(row.page, row.pages), QString::fromUtf8(row.entries));
    }
    EXPECT_EQ(pagerRangeText(1, 10, 25), QString::fromUtf8("1–10 de 25"));
    // An empty table reads as a single zero rather than a range from zero to zero.
    EXPECT_EQ(pagerRangeText(0, 0, 0), QStringLiteral("0 de 0"));
}

using LPager = DesignFixture;

TEST_F(LPager, arrowsAndNumbersReportThePageAndPhonesShowOnlyArrows)
{
    QWidget *window = makeWindow({1280, 600});
    QList<int> chosen;
    auto *pager = new SPager({.first = 11,
                              .last = 20,
                              .total = 25,
                              .page = 1,
                              .pages = 3,
                              .onPage = [&](int page) { chosen << page; }},
                             window);
    pager->setGeometry(0, 0, 800, pager->sizeHint().height());
    pager->show();
    settle();
    EXPECT_EQ(pager->height(), 38 + 11);
    EXPECT_EQ(rangeOf(pager), QString::fromUtf8("11–20 de 25"));
    // The callback only records, so the pager stays on index 1 through all five clicks. The arrows
    // report 0 and 2, pagina-1 reports 0, pagina-2 is the current page and reports nothing, and
    // pagina-3 reports 2.
    for (const char *key : {"pagina-anterior", "pagina-siguiente", "pagina-1", "pagina-2", "pagina-3"}) {
        QTest::mouseClick(pager->findChild<QWidget *>(QString::fromLatin1(key)), Qt::LeftButton);
    }
    EXPECT_EQ(chosen, (QList<int>{0, 2, 0, 2})) << "the current page does nothing";
    EXPECT_EQ(pager->findChild<QWidget *>(QStringLiteral("pagina-anterior"))->toolTip(),
              QStringLiteral("Página anterior"));
    resizeWindow({500, 600});
    settle();
    EXPECT_EQ(pager->findChild<QWidget *>(QStringLiteral("pagina-1")), nullptr);
    EXPECT_NE(pager->findChild<QWidget *>(QStringLiteral("pagina-siguiente")), nullptr);
}

TEST_F(LPager, theArrowsTurnThePagesByKeysAndKeepTheFocus)
{
    QWidget *window = makeWindow({1280, 600});
    SPager *pager = nullptr;
    SPagerSpec spec{.first = 1, .last = 10, .total = 25, .page = 0, .pages = 3};
    // The pager is captured by reference because it is created only after this handler. The
    // pointer is null until then, so the handler works only for page turns that come after
    // construction.
    spec.onPage = [&](int page) {
        // Copying the whole spec carries onPage along; without it the pager could not report the
        // next turn.
        SPagerSpec turned = spec;
        turned.page = page;
        pager->setSpec(turned);
    };
    pager = new SPager(spec, window);
    pager->setGeometry(0, 0, 800, pager->sizeHint().height());
    pager->show();
    settle();
    // With nothing focused the name is empty, so a lost focus fails the comparison instead of
    // dereferencing null.
    auto focusedKey = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    pager->findChild<QWidget *>(QStringLiteral("pagina-siguiente"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(focusedKey(), QStringLiteral("pagina-siguiente")) << "page 2: the arrow pressed keeps it";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(focusedKey(), QStringLiteral("pagina-anterior")) << "the numbers are no Tab stops";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    ASSERT_EQ(focusedKey(), QStringLiteral("pagina-siguiente"));
    // This turns to index 2, the last of three pages. The next arrow has nowhere left to go, so
    // the focus must pass to the previous arrow instead of getting lost.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(focusedKey(), QStringLiteral("pagina-anterior")) << "the last page: the other arrow takes it";
}

TEST_F(LPager, aPagedListCutsByHeightAndKeepsItsPageAcrossNewItems)
{
    QWidget *window = makeWindow({1280, 800});
    SPagedListSpec spec;
    spec.count = 3;
    spec.heightOf = [](int) { return 100.0; };
    spec.itemBuilder = [](int index) {
        auto *item = new QWidget;
        item->setObjectName(QStringLiteral("item-%1").arg(index));
        return item;
    };
    auto *list = new SPagedList(spec, window);
    // The list gets 250 for its items plus the 49 that the pager takes. Two items of 100 fit, a
    // third would need 300, so the pages are {0, 1} and {2}.
    list->setGeometry(0, 0, 600, 250 + 49);
    list->show();
    settle();
    EXPECT_EQ(SPagedList::pagesFor(3, spec.heightOf, 250), (QList<QList<int>>{{0, 1}, {2}}));
    EXPECT_EQ(rangeOf(list), QString::fromUtf8("1–2 de 3"));
    QTest::mouseClick(list->findChild<QWidget *>(QStringLiteral("pagina-siguiente")), Qt::LeftButton);
    settle();
    EXPECT_EQ(rangeOf(list), QString::fromUtf8("3–3 de 3"));
    EXPECT_NE(list->findChild<QWidget *>(QStringLiteral("item-2")), nullptr);
    spec.count = 1;
    list->setSpec(spec);
    settle();
    EXPECT_EQ(rangeOf(list), QString::fromUtf8("1–1 de 1"));
    // With one item left there is only page 0 to show, yet index 1 stays stored. When the third
    // item returns the list is back on its second page, so a brief shrink does not lose the
    // reader's place.
    EXPECT_EQ(list->currentPage(), 1) << "the clamp leaves the stored page";
    spec.count = 3;
    list->setSpec(spec);
    settle();
    EXPECT_EQ(rangeOf(list), QString::fromUtf8("3–3 de 3"));
}

TEST_F(LPager, aTallItemGetsAPageOfItsOwnAndAnEmptyListReadsZero)
{
    // An item of 400 can never fit into 250. It still gets a page to itself, so it is neither
    // dropped nor able to stall the cutting, and the two small ones share the next page.
    EXPECT_EQ(SPagedList::pagesFor(
                  3, [](int i) { return i == 0 ? 400.0 : 50.0; }, 250),
              (QList<QList<int>>{{0}, {1, 2}}));
    QWidget *window = makeWindow({1280, 800});
    auto *list = new SPagedList({.count = 0,
                                 .heightOf = [](int) { return 10.0; },
                                 .itemBuilder = {},
                                 .empty =
                                     [] {
                                         auto *empty = new QWidget;
                                         empty->setObjectName(QStringLiteral("vacio"));
                                         return empty;
                                     }},
                                window);
    list->setGeometry(0, 0, 600, 300);
    list->show();
    settle();
    EXPECT_EQ(rangeOf(list), QStringLiteral("0 de 0"));
    EXPECT_NE(list->findChild<QWidget *>(QStringLiteral("vacio")), nullptr);
    EXPECT_FALSE(list->findChild<QWidget *>(QStringLiteral("pagina-anterior"))->isEnabled());
    EXPECT_FALSE(list->findChild<QWidget *>(QStringLiteral("pagina-siguiente"))->isEnabled());
    // An empty list still counts as one page: the number stays while both arrows are disabled.
    auto *only = list->findChild<QWidget *>(QStringLiteral("pagina-1"));
    ASSERT_NE(only, nullptr);
}
