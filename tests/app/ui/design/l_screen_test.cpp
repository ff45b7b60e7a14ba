/*
 * Checks how a header and a screen lay themselves out according to where they stand: by width,
 * inside an LModuleScope, or as a page of an LNavigator. The widgets are built in the fixture's
 * window, settled, and then looked up by object name to compare geometry. The back button is also
 * clicked, to show that it goes through the navigator and its closing guard. A last case covers
 * the sub-navigation row.
 */
#include "ui/design/frames/l_screen.h"

#include "design_fixture.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/frames/l_module.h"
#include "ui/design/frames/l_navigator.h"
#include "ui/design/tokens/l_text_label.h"

#include <QPushButton>
#include <QTest>

using LScreens = DesignFixture;

TEST_F(LScreens, theHeaderIsNarrowUnder600AndThenAlwaysSaysVolver)
{
    QWidget *window = makeWindow({1280, 800});
    auto *header = new LHeader({.title = QStringLiteral("Ajustes"),
                                .onBack = [] {},
                                .backLabel = QStringLiteral("Esc · Volver a la venta")},
                               window);
    // 599 is the last narrow width and 600 the first wide one, so the two sizes used here hold the
    // limit from both sides.
    header->setGeometry(0, 0, 599, header->heightForWidth(599));
    header->show();
    settle();
    EXPECT_TRUE(header->isNarrow());
    auto *back = header->findChild<QWidget *>(QStringLiteral("screen-back"));
    ASSERT_NE(back, nullptr);
    // The width is kept from the narrow layout because the same back widget is measured again
    // after the resize; reading it later would compare the wide layout with itself.
    const int narrowBack = back->sizeHint().width();
    header->resize(600, header->heightForWidth(600));
    settle();
    EXPECT_FALSE(header->isNarrow());
    EXPECT_GT(back->sizeHint().width(), narrowBack) << "the wide layout shows the given label";
    // The cast is unchecked, so the widget named screen-title must stay an LTextLabel.
    EXPECT_EQ(
        static_cast<LTextLabel *>(header->findChild<QWidget *>(QStringLiteral("screen-title")))->style().size,
        26);
}

TEST_F(LScreens, aNarrowHeaderWithoutButtonsHasNoGapUnderItsTitles)
{
    LHeader bare({.title = QStringLiteral("Ajustes")});
    LHeader withAction(
        {.title = QStringLiteral("Ajustes"), .actions = {new QPushButton(QStringLiteral("Guardar"))}});
    const int titleOnly = bare.heightForWidth(400);
    // One title line only: 22 * 1.2 is 26.4, rounded up to 27. With an action the height must pass
    // 27 + 12 = 39, so the gap appears together with the buttons and not before.
    EXPECT_EQ(titleOnly, int(std::ceil(22 * 1.2)));
    EXPECT_GT(withAction.heightForWidth(400), titleOnly + 12);
}

TEST_F(LScreens, aScreenInATabDropsItsTitleAndKeepsSubtitleAndActions)
{
    QWidget *window = makeWindow({1280, 800});
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("cuerpo"));
    auto *action = new QPushButton(QStringLiteral("Nueva"));
    action->setObjectName(QStringLiteral("nueva"));
    auto *screen = new LScreen({.title = QStringLiteral("Órdenes"), .body = body, .actions = {action}});
    // Placing the screen inside the scope is the only thing here that makes it count as in a tab;
    // its own spec carries the title as usual.
    auto *scope = new LModuleScope(screen, window);
    scope->setGeometry(window->rect());
    scope->show();
    settle();
    EXPECT_TRUE(screen->isInTab());
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("modulo-titulo")), nullptr);
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("screen-subtitle")), nullptr);
    // The point is the action's right edge in the screen's coordinates, so equality means that no
    // margin is left beside it.
    EXPECT_EQ(action->mapTo(screen, QPoint(action->width(), 0)).x(), screen->width())
        << "actions at the right end";
    // The body begins 12 pixels under the row of the action, which shows that the dropped title
    // leaves no empty band behind.
    EXPECT_EQ(body->mapTo(screen, QPoint()).y(), action->height() + 12);
}

TEST_F(LScreens, aScreenInATabWithNothingAboveShowsOnlyItsBody)
{
    QWidget *window = makeWindow({1280, 800});
    auto *body = new QWidget;
    auto *screen = new LScreen({.title = QStringLiteral("Órdenes"), .body = body});
    auto *scope = new LModuleScope(screen, window);
    scope->setGeometry(window->rect());
    scope->show();
    settle();
    // With no subtitle and no actions the row above goes away together with its gap, and the body
    // fills the screen from corner to corner.
    EXPECT_EQ(body->geometry(), screen->rect());
}

TEST_F(LScreens, aScreenGetsABackButtonOnlyAboveTheFirstPage)
{
    QWidget *window = makeWindow({1280, 800});
    auto *navigator = new LNavigator(window);
    navigator->setGeometry(window->rect());
    navigator->show();
    auto *first = new LScreen({.title = QStringLiteral("Productos"), .body = new QWidget});
    navigator->push(first);
    settle();
    EXPECT_FALSE(first->isInTab());
    EXPECT_EQ(first->findChild<QWidget *>(QStringLiteral("modulo-volver")), nullptr);
    bool mayClose = false;
    auto *second = new LScreen({.title = QStringLiteral("Detalle"), .body = new QWidget});
    // The guard reads mayClose by reference each time it is asked, so the same button is first
    // refused and then obeyed without pushing the page again.
    navigator->push(second, [&] { return mayClose; });
    settle();
    auto *back = second->findChild<QWidget *>(QStringLiteral("modulo-volver"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(navigator->count(), 2) << "the page refused to close";
    mayClose = true;
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(navigator->count(), 1);
    EXPECT_EQ(navigator->currentWidget(), first);
}

TEST_F(LScreens, theSubNavReportsEveryTapAndScrollsInsteadOfWrapping)
{
    QWidget *window = makeWindow({1280, 800});
    QVariantList taps;
    QList<LSubNavItem> items;
    for (int i = 0; i < 12; ++i) {
        items << LSubNavItem{i, QStringLiteral("Vista número %1").arg(i), QStringLiteral("vista-%1").arg(i)};
    }
    auto *nav = new LSubNav(
        items, 0, [&](const QVariant &value) { taps << value; }, window);
    nav->setGeometry(0, 0, 400, 40);
    nav->show();
    settle();
    // Item 0 is already the current one, and its tap must still be reported.
    QTest::mouseClick(nav->findChild<QWidget *>(QStringLiteral("vista-0")), Qt::LeftButton);
    QTest::mouseClick(nav->findChild<QWidget *>(QStringLiteral("vista-1")), Qt::LeftButton);
    EXPECT_EQ(taps, (QVariantList{0, 1})) << "the current item reports too";
    EXPECT_EQ(nav->findChild<QWidget *>(QStringLiteral("vista-1"))->focusPolicy(), Qt::NoFocus);
    const QWidget *last = nav->findChild<QWidget *>(QStringLiteral("vista-11"));
    EXPECT_EQ(last->y(), nav->findChild<QWidget *>(QStringLiteral("vista-0"))->y()) << "one row";
    // The twelve items ask for more than the 400 pixels given; without this, finding the first and
    // last at the same height would not prove that the row refuses to wrap.
    EXPECT_GT(nav->sizeHint().width(), 400);
    EXPECT_EQ(nav->height(), 40);
}
