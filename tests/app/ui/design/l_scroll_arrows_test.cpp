/*
 * Exercises a row that slides sideways inside a narrower box, with an arrow at each end that can
 * still be moved towards. Clicks and focus changes start an animated slide, which the tests bring
 * to its end by hand before reading the offset or positions. Most expectations follow from the
 * row's width less the box's width.
 */
#include "ui/design/table/l_scroll_arrows.h"

#include "design_fixture.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

namespace {

QWidget *row(int width)
{
    auto *child = new QWidget;
    child->setMinimumSize(width, 40);
    return child;
}

// Jumps the running slide to its last moment instead of waiting for it. Call it after the click or
// focus change that starts the slide, and before reading the offset.
void finish(LArrowScroll *scroll)
{
    QVariantAnimation *slide = scroll->slide();
    slide->setCurrentTime(slide->duration());
}

} // namespace

using LArrowScrolls = DesignFixture;

TEST_F(LArrowScrolls, aRowThatFitsShowsNoArrow)
{
    QWidget *window = makeWindow({1280, 800});
    auto *scroll = new LArrowScroll(row(300), 220, QStringLiteral("departamentos"), window);
    scroll->setGeometry(0, 0, 600, 40);
    scroll->show();
    settle();
    EXPECT_FALSE(scroll->canLeft());
    EXPECT_FALSE(scroll->canRight());
    EXPECT_FALSE(scroll->findChild<QWidget *>(QStringLiteral("departamentos-der"))->isVisible());
}

TEST_F(LArrowScrolls, arrowsStepAndStopAtTheEnds)
{
    QWidget *window = makeWindow({1280, 800});
    auto *scroll = new LArrowScroll(row(1000), 220, QStringLiteral("departamentos"), window);
    scroll->setGeometry(0, 0, 600, 40);
    scroll->show();
    settle();
    // The furthest offset is the row's width less the box's: 1000 - 600 = 400.
    EXPECT_EQ(scroll->maxOffset(), 400);
    EXPECT_FALSE(scroll->canLeft());
    EXPECT_TRUE(scroll->canRight());
    auto *right = scroll->findChild<QWidget *>(QStringLiteral("departamentos-der"));
    auto *left = scroll->findChild<QWidget *>(QStringLiteral("departamentos-izq"));
    EXPECT_TRUE(right->isVisible());
    EXPECT_FALSE(left->isVisible());
    EXPECT_EQ(right->size(), QSize(26, 30));
    QTest::mouseClick(right, Qt::LeftButton);
    finish(scroll);
    EXPECT_EQ(scroll->offset(), 220);
    EXPECT_TRUE(left->isVisible());
    // A full second step would reach 440, so it is cut to 400; the step back then starts from
    // there and gives 400 - 220 = 180.
    QTest::mouseClick(right, Qt::LeftButton);
    finish(scroll);
    EXPECT_EQ(scroll->offset(), 400) << "held at the end";
    EXPECT_FALSE(scroll->canRight());
    EXPECT_FALSE(right->isVisible());
    QTest::mouseClick(left, Qt::LeftButton);
    finish(scroll);
    EXPECT_EQ(scroll->offset(), 180);
}

TEST_F(LArrowScrolls, wideningUntilTheRowFitsRemovesTheArrows)
{
    QWidget *window = makeWindow({1280, 800});
    auto *scroll = new LArrowScroll(row(1000), 220, QStringLiteral("drawer-pestanas"), window);
    scroll->setGeometry(0, 0, 600, 40);
    scroll->show();
    settle();
    EXPECT_TRUE(scroll->canRight());
    // At 1100 the box is wider than the 1000 pixel row, so there is nothing left to slide in
    // either direction.
    scroll->resize(1100, 40);
    settle();
    EXPECT_FALSE(scroll->canRight());
    EXPECT_FALSE(scroll->canLeft());
}

// A control of the row that gets the keyboard, by Tab or given it back after a redraw, is slid
// clear of the faded edge and its arrow, so the focused choice is seen.
TEST_F(LArrowScrolls, theFocusedControlIsSlidClearOfTheFadedEdges)
{
    QWidget *window = makeWindow({1280, 800});
    auto *child = new QWidget;
    auto *line = new QHBoxLayout(child);
    QList<QPushButton *> buttons;
    for (int index = 0; index < 10; ++index) {
        buttons.append(new QPushButton(QStringLiteral("Sección %1").arg(index)));
        buttons.back()->setFixedWidth(100);
        line->addWidget(buttons.back());
    }
    auto *scroll = new LArrowScroll(child, 220, QStringLiteral("secciones"), window);
    scroll->setGeometry(0, 0, 500, 40);
    scroll->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    // The order makes the row slide both ways: 6 and 9 lie to the right of what is shown at first,
    // and 1 then has to be brought back from the far end.
    for (const int index : {6, 9, 1}) {
        SCOPED_TRACE(index);
        buttons[index]->setFocus(Qt::OtherFocusReason);
        settle();
        finish(scroll);
        const QRect shown(buttons[index]->mapTo(scroll, QPoint()), buttons[index]->size());
        // The 60 pixels are asked for only on a side that can still slide. At either end of the
        // row there is no arrow to clear, so the control may come right up to the edge.
        EXPECT_GE(shown.left(), scroll->canLeft() ? 60 : 0);
        EXPECT_LE(shown.right(), scroll->width() - (scroll->canRight() ? 60 : 0));
    }
}
