/*
 * Checks the size bands, the tone colours and the basic controls: button, switch, segments,
 * stepper and bolt. The controls take their size band from the window they stand in, so the cases
 * pick window widths on either side of a limit. Input is sent as real clicks and keys, and
 * callbacks collect what was reported. A switch waits for the screen to set the new value, while
 * the segmented control moves its selection itself; a button or switch without its callback is
 * disabled.
 */
#include "ui/design/signal/l_signal.h"

#include "design_fixture.h"
#include "render_alone.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_marks.h"
#include "ui/design/tokens/l_icons.h"

#include <QTest>

using LSignal = DesignFixture;

TEST(SDense, bandsAreStrictAtTheirBoundaries)
{
    struct Row
    {
        int width;
        int control, row, pay;
        bool desk, phone;
    };
    // The widths come in pairs around the limits: 500 is the last phone width, 1100 the last
    // before desk. Row height shrinks at both limits, from 72 to 60 to 52, while the control and
    // pay heights change only at the second.
    const Row rows[] = {{320, 48, 72, 64, false, true},  {500, 48, 72, 64, false, true},
                        {501, 48, 60, 64, false, false}, {1100, 48, 60, 64, false, false},
                        {1101, 38, 52, 58, true, false}, {1920, 38, 52, 58, true, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        const SDense dense(row.width);
        EXPECT_EQ(dense.control(), row.control);
        EXPECT_EQ(dense.row(), row.row);
        EXPECT_EQ(dense.pay(), row.pay);
        EXPECT_EQ(dense.desk(), row.desk);
        // keys() is checked against the desk column because keyboard hints belong to exactly the
        // same widths.
        EXPECT_EQ(dense.keys(), row.desk);
        EXPECT_EQ(dense.phone(), row.phone);
    }
}

TEST(SignalTones, eachToneHasItsColours)
{
    // Colours are ARGB with the alpha in the top byte. The quiet background of 0x00000000 is
    // therefore fully transparent, not black.
    EXPECT_EQ(sBtnColours(SBtnTone::primary).background, 0xFF0066FFu);
    EXPECT_EQ(sBtnColours(SBtnTone::primary).hover, 0xFF0052CCu);
    EXPECT_EQ(sBtnColours(SBtnTone::quiet).background, 0x00000000u);
    EXPECT_EQ(sBtnColours(SBtnTone::danger).text, 0xFFA82626u);
    EXPECT_EQ(sBtnColours(SBtnTone::green).text, 0xFF05301Fu);
    EXPECT_EQ(sTagColours(STagTone::blue).text, 0xFF0052CCu);
    EXPECT_EQ(sTagColours(STagTone::amber).background, 0xFFFFF4DFu);
}

TEST_F(LSignal, anIconButtonIsASquareOfTheControlHeight)
{
    for (const int width : {1100, 1101}) {
        SCOPED_TRACE(width);
        QWidget *window = makeWindow({width, 600});
        auto *button =
            new SBtn({.key = QStringLiteral("cerrar"), .icon = LIcons::close(), .onPressed = [] {}}, window);
        // Without a label the button is as wide as it is high, and the side follows the band: 48
        // at 1100, 38 at 1101.
        const int side = width > 1100 ? 38 : 48;
        EXPECT_EQ(button->sizeHint(), QSize(side, side));
    }
}

// The button is not shown or resized here; its size hint alone has to follow the window. Crossing
// 1100 adds the hint and so makes the button wider, even though its height drops to 38.
TEST_F(LSignal, theKeyHintShowsOnDeskScreensOnly)
{
    QWidget *window = makeWindow({1100, 600});
    auto *button = new SBtn({.key = QStringLiteral("cobrar"),
                             .label = QStringLiteral("Cobrar"),
                             .onPressed = [] {},
                             .tone = SBtnTone::primary,
                             .keyHint = QStringLiteral("F12")},
                            window);
    EXPECT_FALSE(button->showsKeyHint());
    const int narrowWidth = button->sizeHint().width();
    resizeWindow({1101, 600});
    EXPECT_TRUE(button->showsKeyHint());
    EXPECT_GT(button->sizeHint().width(), narrowWidth);
    EXPECT_EQ(button->sizeHint().height(), 38);
}

TEST_F(LSignal, aButtonWithoutActionIsFadedAndIgnoresTaps)
{
    QWidget *window = makeWindow({800, 600});
    int pressed = 0;
    // Leaving out onPressed is what disables the button; the spec sets no separate flag for it.
    auto *idle = new SBtn(
        {.key = QStringLiteral("nada"), .label = QStringLiteral("Nada"), .tone = SBtnTone::neutral}, window);
    auto *live = new SBtn({.key = QStringLiteral("algo"),
                           .label = QStringLiteral("Algo"),
                           .onPressed = [&] { ++pressed; },
                           .tone = SBtnTone::neutral,
                           .tooltip = QStringLiteral("Hace algo")},
                          window);
    // No layout manages these buttons, so each needs its hinted size before a click can land
    // inside it.
    idle->resize(idle->sizeHint());
    live->resize(live->sizeHint());
    idle->show();
    live->show();
    QTest::mouseClick(idle, Qt::LeftButton);
    QTest::mouseClick(live, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(idle->isEnabled());
    EXPECT_DOUBLE_EQ(idle->drawnOpacity(), 0.45);
    EXPECT_DOUBLE_EQ(live->drawnOpacity(), 1.0);
    EXPECT_EQ(live->toolTip(), QStringLiteral("Hace algo"));
    // Faded, the neutral fill keeps its colour at 45 %.
    const QColor fill = renderAlone(idle).pixelColor(3, idle->height() / 2);
    // The button is rendered by itself, so the alpha is its own and not mixed with a window behind
    // it. The value is stored in 8 bits, about 115 of 255, and the tolerance covers that rounding.
    EXPECT_NEAR(fill.alphaF(), 0.45, 0.02);
}

TEST_F(LSignal, aSwitchMovesOnlyWhenTheScreenPassesTheNewValue)
{
    QWidget *window = makeWindow({800, 600});
    QList<bool> asked;
    auto *toggle = new SSwitch(
        false, [&](bool value) { asked << value; }, window);
    toggle->resize(toggle->sizeHint());
    toggle->show();
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The click asks for the opposite of the current value and changes nothing: value, checked
    // state and knob all stay off. If the screen refuses the change, the switch has nothing to
    // undo.
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_FALSE(toggle->value());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_DOUBLE_EQ(toggle->knobPosition(), 0.0);
    toggle->setValue(true);
    EXPECT_TRUE(toggle->isChecked()) << "announced as a toggle in its state";
    // An empty callback locks the switch even though its value is on, so the state can be shown
    // without being offered for change.
    auto *locked = new SSwitch(true, {}, window);
    locked->resize(locked->sizeHint());
    locked->show();
    QTest::mouseClick(locked, Qt::LeftButton);
    EXPECT_FALSE(locked->isEnabled());
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(LSignal, theSelectedSegmentDoesNothingAndAnUnknownValueSelectsNone)
{
    QWidget *window = makeWindow({1280, 600});
    QVariantList chosen;
    const QList<SSegOption> options{
        {1, QStringLiteral("Hoy"), std::nullopt, QStringLiteral("seg-hoy")},
        {2, QStringLiteral("Semana"), QStringLiteral("12"), QStringLiteral("seg-semana")}};
    auto *seg = new SSeg(
        options, 1, [&](const QVariant &value) { chosen << value; }, window);
    seg->resize(seg->sizeHint());
    seg->show();
    settle();
    EXPECT_EQ(seg->sizeHint().height(), 38);
    QTest::mouseClick(seg->findChild<QWidget *>(QStringLiteral("seg-hoy")), Qt::LeftButton);
    QTest::mouseClick(seg->findChild<QWidget *>(QStringLiteral("seg-semana")), Qt::LeftButton);
    // The first click hits the segment that is already selected and reports nothing; only the
    // second adds an entry.
    EXPECT_EQ(chosen, QVariantList{2});
    // 99 matches no option, so no segment counts as selected and both clicks now report. The list
    // grows from 2 to 2, 1, 2.
    seg->setOptions(options, 99);
    settle();
    QTest::mouseClick(seg->findChild<QWidget *>(QStringLiteral("seg-hoy")), Qt::LeftButton);
    QTest::mouseClick(seg->findChild<QWidget *>(QStringLiteral("seg-semana")), Qt::LeftButton);
    EXPECT_EQ(chosen, (QVariantList{2, 1, 2}));
}

// The segmented control is one stop of the keyboard: the arrows choose the next option, and at
// either end they choose nothing; its options were taps that Tab never reached.
TEST_F(LSignal, theArrowsChooseTheNextSegment)
{
    QWidget *window = makeWindow({1280, 600});
    QVariantList chosen;
    const QList<SSegOption> options{{1, QStringLiteral("Hoy"), std::nullopt, QStringLiteral("seg-hoy")},
                                    {2, QStringLiteral("Semana"), std::nullopt, QStringLiteral("seg-semana")},
                                    {3, QStringLiteral("Mes"), std::nullopt, QStringLiteral("seg-mes")}};
    auto *seg = new SSeg(
        options, 1, [&](const QVariant &value) { chosen << value; }, window);
    seg->resize(seg->sizeHint());
    seg->show();
    settle();
    EXPECT_EQ(seg->focusPolicy(), Qt::StrongFocus);
    seg->setFocus(Qt::TabFocusReason);
    // Starting from option 1, the first Left has nowhere to go. Two Rights choose 2 and 3, the
    // third stops at the end without wrapping round, and the last Left returns to 2.
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}) {
        QTest::keyClick(seg, key);
    }
    EXPECT_EQ(chosen, (QVariantList{2, 3, 2}));
    EXPECT_EQ(seg->selected(), 2);
}

TEST_F(LSignal, aStepperButtonWithoutItsActionIgnoresTaps)
{
    QWidget *window = makeWindow({800, 600});
    int plus = 0;
    // onMinus is left out on purpose, so the two halves can be compared: the minus button exists
    // but ignores its click.
    auto *stepper = new SStepper({.text = QStringLiteral("3"),
                                  .onPlus = [&] { ++plus; },
                                  .textWidth = 26,
                                  .minusKey = QStringLiteral("menos"),
                                  .plusKey = QStringLiteral("mas")},
                                 window);
    stepper->resize(stepper->sizeHint());
    stepper->show();
    // The width is 114: two buttons of 44 around the text width of 26. The height of 48 is that of
    // a control in an 800 wide window.
    EXPECT_EQ(stepper->sizeHint(), QSize(2 * 44 + 26, 48));
    auto *minus = stepper->findChild<QWidget *>(QStringLiteral("menos"));
    auto *more = stepper->findChild<QWidget *>(QStringLiteral("mas"));
    // The spec gives no tooltips, so these are the stepper's own defaults.
    EXPECT_EQ(minus->toolTip(), QStringLiteral("Quitar uno"));
    EXPECT_EQ(more->toolTip(), QStringLiteral("Agregar uno"));
    QTest::mouseClick(minus, Qt::LeftButton);
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_EQ(plus, 1);
}

TEST(SBolt, theShapeScalesFromItsGrid)
{
    // At 48 the points come out as whole grid coordinates, which makes them easy to compare.
    // Scaled to 24, the point (26, 4) falls on (13, 2) and (20, 44) on (10, 22).
    const QPolygonF shape = SBolt::shape(48);
    ASSERT_EQ(shape.size(), 6);
    EXPECT_EQ(shape.at(0), QPointF(26, 4));
    EXPECT_EQ(shape.at(3), QPointF(20, 44));
    SBolt bolt(24, Qt::blue);
    bolt.resize(24, 24);
    const QImage image = renderAlone(&bolt);
    // The centre lies inside the bolt. The pixel at (2, 22), left of the lower tip, lies outside
    // and must stay transparent, so the bolt paints no background of its own.
    EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(2, 22).alpha(), 0);
}
