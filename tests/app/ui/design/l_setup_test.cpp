/*
 * Checks the layout pieces of the setup screens: the frame's choice of orientation, the logo's
 * proportions, the grid, the stack and the choice card. Most cases give a widget a fixed size and
 * compare the resulting geometry with exact numbers. The card is driven with the mouse and the
 * keyboard, and both feed the same tap counter.
 */
#include "ui/design/frames/l_setup.h"

#include "design_fixture.h"

#include <QTest>

using LSetup = DesignFixture;

TEST_F(LSetup, theLandscapeLayoutNeedsAWideShortWindow)
{
    struct Row
    {
        int width, height;
        bool landscape;
    };
    // Being wider than tall does not decide it: 800x600 is too narrow and 1280x1024 too tall,
    // while 900x899 passes on both counts.
    for (const Row row : {Row{1280, 720, true}, Row{1280, 1024, false}, Row{800, 600, false},
                          Row{1000, 1000, false}, Row{900, 899, true}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(row.width).arg(row.height).toStdString());
        QWidget *window = makeWindow({row.width, row.height});
        auto *frame = new LSetupFrame({.content = new QWidget}, window);
        frame->setGeometry(window->rect());
        frame->show();
        settle();
        EXPECT_EQ(frame->isLandscape(), row.landscape);
    }
}

TEST_F(LSetup, theLogoKeepsTheLockupProportions)
{
    EXPECT_NEAR(LSetupLogo::heightFor(1299.5), 286.5, 1e-9);
    LSetupLogo logo(168);
    // The height keeps the ratio checked above: 168 * 286.5 / 1299.5 is about 37.04, which gives
    // 37 whole pixels.
    EXPECT_EQ(logo.size(), QSize(168, 37));
}

TEST_F(LSetup, aGridCompletesItsLastRowAndStretchesCellsToTheTallest)
{
    QWidget *window = makeWindow({1000, 800});
    QList<QWidget *> cells;
    for (int i = 0; i < 3; ++i) {
        auto *cell = new QWidget;
        cell->setObjectName(QStringLiteral("celda-%1").arg(i));
        cell->setMinimumHeight(i == 0 ? 80 : 40);
        cells << cell;
    }
    auto *grid = new LGrid(cells, 10, 2, window);
    // Two columns share what the gap leaves: (410 - 10) / 2 = 200 each, so the second starts at x
    // 210. The second row starts at 80 + 10 = 90, under the taller cell of the first.
    grid->setGeometry(0, 0, 410, grid->heightForWidth(410));
    grid->show();
    settle();
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(cells.at(0)->geometry(), QRect(0, 0, 200, 80));
    EXPECT_EQ(cells.at(1)->geometry(), QRect(210, 0, 200, 80)) << "stretched to the tallest of its row";
    EXPECT_EQ(cells.at(2)->geometry(), QRect(0, 90, 200, 40)) << "a lone last cell keeps one column's width";
    // Only the window is resized, not the grid. The same 410 pixels held two columns before, so
    // the column count follows the window's width.
    resizeWindow({599, 800});
    settle();
    EXPECT_EQ(grid->columnCount(), 1);
    EXPECT_EQ(grid->heightForWidth(410), 80 + 10 + 40 + 10 + 40);
}

TEST_F(LSetup, aStackOfOneAddsNoGap)
{
    auto *only = new QWidget;
    only->setFixedHeight(30);
    LStack stack({only}, 16);
    // A gap counted per child instead of between children would give 46 here.
    EXPECT_EQ(stack.sizeHint().height(), 30);
}

TEST_F(LSetup, aChoiceCardReportsTapsAndKeysAndWithoutActionIgnoresThem)
{
    QWidget *window = makeWindow({1000, 800});
    int taps = 0;
    auto *content = new QWidget;
    content->setFixedHeight(20);
    auto *card = new LChoiceCard(
        true, content, [&] { ++taps; }, window);
    auto *still = new LChoiceCard(false, new QWidget, {}, window);
    card->setGeometry(0, 0, 300, 60);
    still->setGeometry(0, 100, 300, 60);
    card->show();
    still->show();
    // The click lands near the card's corner, well below its 20 pixel high content, so the whole
    // card must take the tap and not just what it holds.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(290, 55));
    QTest::mouseClick(still, Qt::LeftButton, {}, QPoint(150, 30));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(card->isSelectedCard());
    EXPECT_NE(card->findChild<QWidget *>(QStringLiteral("choice-check")), nullptr);
    EXPECT_EQ(still->findChild<QWidget *>(QStringLiteral("choice-check")), nullptr);
    // The keyboard reaches a card that can be chosen and chooses it with Enter or Space.
    EXPECT_NE(card->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_EQ(still->focusPolicy(), Qt::NoFocus);
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Return);
    QTest::keyClick(card, Qt::Key_Space);
    // One tap came from the mouse and one from each key. The count would also show a key that
    // chose twice.
    EXPECT_EQ(taps, 3);
    EXPECT_EQ(still->grab().toImage().pixelColor(150, 30), QColor::fromRgba(0xFFF8FBFF));
}
