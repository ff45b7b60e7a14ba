/*
 * Lays out the module header, module frame and side sheet in a window of a chosen width and checks
 * where their blocks land, then drives the tools menu and the closing of the sheet with simulated
 * clicks and keys. Blocks are found again by object name and their positions mapped into the
 * widget under test, so the checks hold however deeply the layout nests them. The geometry cases
 * keep one order: make the window, build the widget from its spec, place it, show it, settle, then
 * measure. The window's width, not the header's own, decides between the phone and wide forms.
 */
#include "ui/design/signal/l_signal_module.h"

#include "design_fixture.h"
#include "ui/design/overlay/l_menu.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_tools.h"

#include <QPushButton>
#include <QTest>

namespace {

// A block of a fixed size standing in for a summary, a control or an action.
QWidget *block(const QString &key, int width, int height = 30)
{
    auto *widget = new QWidget;
    // The key becomes the object name, the handle by which a test finds the block again once the
    // header has placed it somewhere inside its own tree.
    widget->setObjectName(key);
    // A fixed size keeps a layout from stretching the block, so expected positions can be added up
    // from the numbers given in the spec.
    widget->setFixedSize(width, height);
    return widget;
}

} // namespace

using LSignalModule = DesignFixture;

// The line is packed against the right padding of 18 with gaps of 8. Traced from the right: the
// action covers 1102 to 1182, the search 894 to 1094 and the summary 786 to 886.
TEST_F(LSignalModule, aWideHeaderKeepsItsBlocksOnOneLineWhenTheyFit)
{
    QWidget *window = makeWindow({1280, 800});
    auto *header = new SHeader({.title = QStringLiteral("Clientes"),
                                .summary = block(QStringLiteral("resumen"), 100),
                                .controls = {block(QStringLiteral("buscar"), 200)},
                                .actions = {block(QStringLiteral("nuevo"), 80)}},
                               window);
    // No layout manages the header here, so the test must ask for the height that belongs to the
    // width it sets; the last check depends on it.
    header->setGeometry(0, 0, 1200, header->heightForWidth(1200));
    header->show();
    settle();
    // An assertion rather than an expectation, since the positions below mean something only in
    // the wide form.
    ASSERT_TRUE(header->isWide());
    EXPECT_TRUE(header->flow()->isOneLine());
    const QWidget *action = header->findChild<QWidget *>(QStringLiteral("nuevo"));
    const QWidget *search = header->findChild<QWidget *>(QStringLiteral("buscar"));
    const QWidget *summary = header->findChild<QWidget *>(QStringLiteral("resumen"));
    const int right = action->mapTo(header, QPoint(action->width(), 0)).x();
    EXPECT_EQ(right, 1200 - 18) << "the actions are flush with the right padding";
    EXPECT_EQ(search->mapTo(header, QPoint(search->width(), 0)).x() + 8, action->mapTo(header, QPoint()).x());
    EXPECT_EQ(summary->mapTo(header, QPoint(summary->width(), 0)).x() + 8,
              search->mapTo(header, QPoint()).x());
    // The total is 62: 14 above, the title box of 38 and 10 below. The blocks are 30 high and so
    // do not raise the line.
    EXPECT_EQ(header->height(), 14 + 38 + 10) << "the line is as high as the title box";
}

// The three blocks alone add up to 300 + 500 + 200 = 1000, the full header width, before the
// title, the gaps and the padding are counted. Only the controls move down; summary and action
// keep their place beside the title.
TEST_F(LSignalModule, controlsThatDoNotFitMoveToASecondLine)
{
    QWidget *window = makeWindow({1280, 800});
    auto *header = new SHeader({.title = QStringLiteral("Productos"),
                                .summary = block(QStringLiteral("resumen"), 300),
                                .controls = {block(QStringLiteral("buscar"), 500)},
                                .actions = {block(QStringLiteral("nuevo"), 200)}},
                               window);
    header->setGeometry(0, 0, 1000, header->heightForWidth(1000));
    header->show();
    settle();
    EXPECT_FALSE(header->flow()->isOneLine());
    const QWidget *search = header->findChild<QWidget *>(QStringLiteral("buscar"));
    const QWidget *summary = header->findChild<QWidget *>(QStringLiteral("resumen"));
    const QWidget *action = header->findChild<QWidget *>(QStringLiteral("nuevo"));
    EXPECT_EQ(search->mapTo(header, QPoint()).x(), 18);
    // The second line starts at 60: the top padding of 14, the first line of 38 and a gap of 8. It
    // begins at the left padding instead of being pushed to the right like the controls of a
    // single line.
    EXPECT_EQ(search->mapTo(header, QPoint()).y(), 14 + 38 + 8);
    EXPECT_EQ(summary->mapTo(header, QPoint()).y(), action->mapTo(header, QPoint()).y())
        << "summary stays on top";
}

// The header's geometry is set by hand once, and the later steps resize only the window. That
// shows the limits are read from the window: 900 still hides the summary, 901 shows it.
TEST_F(LSignalModule, theSummaryShowsAbove900AndPhonesStackTheHeader)
{
    QWidget *window = makeWindow({900, 800});
    auto *header = new SHeader({.title = QStringLiteral("Caja"),
                                .onBack = [] {},
                                .summary = block(QStringLiteral("resumen"), 100),
                                .actions = {block(QStringLiteral("a"), 40), block(QStringLiteral("b"), 40)}},
                               window);
    header->setGeometry(0, 0, 880, 200);
    header->show();
    settle();
    EXPECT_FALSE(header->findChild<QWidget *>(QStringLiteral("resumen"))->isVisible());
    // An empty handler is enough to get the back button; what counts is that onBack is set.
    EXPECT_NE(header->findChild<QWidget *>(QStringLiteral("modulo-volver")), nullptr);
    resizeWindow({901, 800});
    settle();
    EXPECT_TRUE(header->findChild<QWidget *>(QStringLiteral("resumen"))->isVisible());
    resizeWindow({480, 800});
    settle();
    EXPECT_FALSE(header->isWide());
    const QWidget *title = header->findChild<QWidget *>(QStringLiteral("modulo-titulo"));
    const QWidget *second = header->findChild<QWidget *>(QStringLiteral("b"));
    // Middles are compared because title and block may differ in height, and the tolerance of 1
    // absorbs the half pixel left over when an odd difference is split.
    EXPECT_NEAR(second->mapTo(header, QPoint()).y() + second->height() / 2.0,
                title->mapTo(header, QPoint()).y() + title->height() / 2.0, 1)
        << "two actions stand beside the title";
}

// One action more than in the phone case above changes the form: two stand beside the title, three
// drop below it.
TEST_F(LSignalModule, threeActionsOnAPhoneFormTheirOwnRow)
{
    QWidget *window = makeWindow({480, 800});
    auto *header = new SHeader({.title = QStringLiteral("Caja"),
                                .actions = {block(QStringLiteral("a"), 40), block(QStringLiteral("b"), 40),
                                            block(QStringLiteral("c"), 40)}},
                               window);
    header->setGeometry(0, 0, 480, 300);
    header->show();
    settle();
    const QWidget *title = header->findChild<QWidget *>(QStringLiteral("modulo-titulo"));
    const QWidget *last = header->findChild<QWidget *>(QStringLiteral("c"));
    EXPECT_GT(last->mapTo(header, QPoint()).y(), title->mapTo(header, QPoint()).y() + title->height());
    // The row ends at 468, since phones pad the side by 12 where the wide form uses 18.
    EXPECT_EQ(last->mapTo(header, QPoint(last->width(), 0)).x(), 480 - 12);
}

// 500 is the last phone width and 501 the first beyond it. The top stays 0 on both sides of the
// limit; only the sides and the bottom change.
TEST(SModule, bodyPaddingFollowsThePhoneBreakpoint)
{
    EXPECT_EQ(SModule::bodyPaddingForWidth(500), QMargins(12, 0, 12, 10));
    EXPECT_EQ(SModule::bodyPaddingForWidth(501), QMargins(18, 0, 18, 14));
}

TEST_F(LSignalModule, theModuleFramePadsTheBodyAndKeepsTheDrawerAtItsWidth)
{
    QWidget *window = makeWindow({1280, 800});
    auto *body = block(QStringLiteral("cuerpo"), 10, 10);
    // block() pins both the minimum and the maximum size. Both have to be released, or the module
    // could not stretch the body over the space it has.
    body->setMinimumSize(0, 0);
    body->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    auto *drawer = new QWidget;
    drawer->setObjectName(QStringLiteral("cajon"));
    auto *module = new SModule(
        {.header = new SHeader({.title = QStringLiteral("Productos")}), .body = body, .drawer = drawer},
        window);
    module->setGeometry(window->rect());
    module->show();
    settle();
    EXPECT_EQ(body->mapTo(module, QPoint()).x(), 18);
    EXPECT_EQ(drawer->width(), 420);
    // The drawer's lower right corner lands at (1262, 786), inset by the same 18 and 14 that pad a
    // wide body. With its width of 420 it therefore starts at x = 842.
    EXPECT_EQ(drawer->mapTo(module, QPoint(drawer->width(), drawer->height())), QPoint(1280 - 18, 800 - 14));
}

TEST_F(LSignalModule, moduleToolsAreFoundByNameAboveTheScreen)
{
    QWidget *window = makeWindow({1280, 800});
    auto *screen = new QWidget;
    // The registry is given the screen to hold and so becomes its ancestor. The lookup climbs from
    // the widget it is handed, which is why the same name finds one tool from the screen and none
    // from the window around the registry.
    auto *registry =
        new SModuleTools({{QStringLiteral("products"),
                           {{.id = QStringLiteral("products-export"), .label = QStringLiteral("Exportar")}}}},
                         screen, window);
    registry->show();
    EXPECT_EQ(SModuleTools::of(screen, QStringLiteral("products")).size(), 1);
    // An unknown module name gives an empty list, so callers need no separate check for a module
    // without tools.
    EXPECT_TRUE(SModuleTools::of(screen, QStringLiteral("cash")).isEmpty());
    EXPECT_TRUE(SModuleTools::of(window, QStringLiteral("products")).isEmpty())
        << "nothing above the registry";
}

TEST_F(LSignalModule, theToolsButtonShowsItsWordAbove500AndDisabledToolsNeverRun)
{
    QWidget *window = makeWindow({501, 800});
    int exported = 0;
    int edited = 0;
    // Object names are built from the spec: the button's from its name, as in herramientas-cash,
    // and each menu entry's from the tool's id, as in herramienta-export. The lookups below rely
    // on both patterns.
    auto *button = new SToolsButton({.tools = {{.id = QStringLiteral("export"),
                                                .label = QStringLiteral("Exportar"),
                                                .action = [&] { ++exported; }},
                                               {.id = QStringLiteral("edit"),
                                                .label = QStringLiteral("Editar"),
                                                .action = [&] { ++edited; },
                                                .enabled = false}},
                                     .labelled = true,
                                     .name = QStringLiteral("cash")},
                                    window);
    button->resize(button->sizeHint());
    button->move(300, 10);
    button->show();
    EXPECT_EQ(button->objectName(), QStringLiteral("herramientas-cash"));
    EXPECT_TRUE(button->isLabelled());
    EXPECT_GT(button->sizeHint().width(), button->sizeHint().height());
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    // The panel is used right after this, so the test must stop here if the click did not open the
    // menu.
    ASSERT_TRUE(button->menu().isOpen());
    QWidget *panel = button->menu().panel();
    // A click on a disabled tool is swallowed: its action does not run and the menu stays open. A
    // click on an enabled one runs the action once and closes the menu.
    QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("herramienta-edit")), Qt::LeftButton);
    EXPECT_EQ(edited, 0);
    EXPECT_TRUE(button->menu().isOpen());
    QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("herramienta-export")), Qt::LeftButton);
    settle();
    EXPECT_EQ(exported, 1);
    EXPECT_FALSE(button->menu().isOpen());
    // One pixel less crosses the phone limit. The word goes although the spec still asks for it,
    // and the size hint shrinks to a square of 48.
    resizeWindow({500, 800});
    EXPECT_FALSE(button->isLabelled());
    EXPECT_EQ(button->sizeHint(), QSize(48, 48));
}

// The width is chosen when the sheet opens: all 480 of a phone window, but 420 in a window of
// 1280. A later resize moves the open sheet to the new right edge without widening it.
TEST_F(LSignalModule, aSideSheetTakesItsWidthWhenItOpensAndClosesOnTheBarrier)
{
    QWidget *window = makeWindow({480, 800});
    QList<QVariant> results;
    showSideSheet(
        window, [](LRoute &) { return new QWidget; }, QStringLiteral("ficha-cliente"),
        [&](const QVariant &result) { results << result; });
    settle();
    auto *sheet = window->findChild<QWidget *>(QStringLiteral("ficha-cliente"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width(), 480);
    resizeWindow({1280, 800});
    settle();
    EXPECT_EQ(sheet->width(), 480) << "the width stays until the sheet opens again";
    // QRect::right() is the left edge plus the width minus one, so 1279 means the sheet touches
    // the edge of a window 1280 wide.
    EXPECT_EQ(sheet->geometry().right(), 1279);
    QTest::keyClick(_overlay->topmost(), Qt::Key_Escape);
    settle();
    ASSERT_EQ(results.size(), 1);
    // A dismissed sheet still calls back exactly once, with an invalid QVariant. That is how a
    // caller tells a dismissal from a result.
    EXPECT_FALSE(results.first().isValid());
    LRoute *route = showSideSheet(
        window, [](LRoute &) { return new QWidget; }, QStringLiteral("ficha-ticket"),
        [&](const QVariant &result) { results << result; });
    settle();
    auto *wide = window->findChild<QWidget *>(QStringLiteral("ficha-ticket"));
    EXPECT_EQ(wide->width(), 420);
    EXPECT_EQ(route->barrierColour(), withOpacity(0xFF111A2B, 0.16));
    // The sheet covers x from 860 on, so a click at 100 hits the barrier beside it. The click goes
    // to the route, which receives it in its own coordinates.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(100, 400));
    settle();
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results.last().isValid());
}

TEST_F(LSignalModule, aSideSheetClosesWithTheResultItsContentGives)
{
    QWidget *window = makeWindow({1280, 800});
    QVariant result;
    showSideSheet(
        window,
        [](LRoute &route) {
            auto *done = new QPushButton(QStringLiteral("Listo"));
            done->setObjectName(QStringLiteral("listo"));
            // The route is the context object of the connection, so Qt drops the connection when
            // the route is destroyed and the captured reference is not used after that.
            QObject::connect(done, &QPushButton::clicked, &route, [&route] { route.close(42); });
            return done;
        },
        QStringLiteral("ficha-proveedor"), [&](const QVariant &value) { result = value; });
    settle();
    QTest::mouseClick(window->findChild<QWidget *>(QStringLiteral("listo")), Qt::LeftButton);
    settle();
    EXPECT_EQ(result, QVariant(42));
}
