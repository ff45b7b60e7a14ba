/*
 * Checks the switch row, the check, the toggle and the setting row: what they draw, what they
 * announce and what they report. The three switching controls do not own their value: a tap hands
 * the negated value to onChanged, and what is shown stays as it was until the owner passes
 * something new. Without onChanged they ignore taps. Drawing is judged on pixels grabbed from the
 * widget, while the setting row is judged by the position of its field.
 */
#include "ui/design/buttons/l_switch_row.h"

#include "design_fixture.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using LSwitches = DesignFixture;

namespace {

// The point counts in image pixels, which match the widget's own coordinates only at a device
// pixel ratio of 1.
QColor pixelAt(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point);
}

} // namespace

TEST_F(LSwitches, aRowWithoutActionIsFadedInertAndAnnouncedDisabled)
{
    QWidget *window = makeWindow({600, 300});
    auto *row = new LSwitchRow({.key = "aviso", .title = "Imprimir al cobrar", .value = true}, window);
    row->resize(500, row->heightForWidth(500));
    row->show();
    // The spy listens to the button's own signal, so it would also catch a click that got through
    // without any callback being set.
    QSignalSpy clicks(row, &QAbstractButton::clicked);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(row->drawnOpacity(), 0.55);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(accessible, nullptr);
    // Disabled must not hide the rest: the row is still announced as checkable and checked, so a
    // reader hears the setting's state as well as that it cannot be changed.
    EXPECT_TRUE(accessible->state().disabled);
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_TRUE(accessible->state().checked);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Imprimir al cobrar"));
}

TEST_F(LSwitches, aTapReportsTheNegationAndChangesNothingByItself)
{
    QWidget *window = makeWindow({600, 300});
    struct Row
    {
        const char *name;
        bool value, mixed, reported;
    };
    // The report is the negation of value alone; mixed has no part in it. A mixed row whose value
    // is off therefore reports true, the same as a plain off row.
    const Row rows[] = {
        {"off", false, false, true}, {"on", true, false, false}, {"mixed and off", false, true, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<bool> reported;
        auto *control = new LSwitchRow({.key = "fila",
                                        .title = "Entiendo que se pierde todo lo de esta caja",
                                        .value = row.value,
                                        .onChanged = [&](bool value) { reported.push_back(value); },
                                        .mixed = row.mixed},
                                       window);
        control->resize(500, 60);
        control->show();
        QTest::mouseClick(control, Qt::LeftButton);
        // front() on an empty vector is undefined, so the test must stop here if nothing was
        // reported.
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported.front(), row.reported);
        EXPECT_EQ(control->isChecked(), row.value);
        // The window would otherwise keep every control until the end, stacked at the same place.
        // Deleting it leaves each round with one control under the click.
        delete control;
    }
}

TEST_F(LSwitches, aCheckShowsTickDashOrNothingOnItsFill)
{
    struct Row
    {
        const char *name;
        bool value, mixed;
        bool blueFill;
        int markRowsMin, markRowsMax;
    };
    // A tick is a diagonal over many rows; the dash is a short bar of two or three rows.
    const Row rows[] = {{"off", false, false, false, 0, 0},
                        {"on", true, false, true, 6, 12},
                        {"on and mixed", true, true, true, 1, 3},
                        {"off and mixed", false, true, true, 1, 3}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LCheck check({.value = row.value, .onChanged = [](bool) {}, .mixed = row.mixed});
        const QImage image = check.grab().toImage();
        // This pixel has to show the bare fill, so it must stay clear of the tick and the dash in
        // all filled rows.
        const QColor corner = image.pixelColor(9, 14);
        EXPECT_EQ(corner.rgb(),
                  row.blueFill ? QColor::fromRgba(LPalette::accent).rgb() : QColor(Qt::white).rgb());
        int markRows = 0;
        // Counts the pixel rows that hold at least one light pixel, and the break keeps a row from
        // counting twice. Without a blue fill the loop is skipped, because the white box would
        // make every row count as a mark.
        for (int y = 2; y < 16 && row.blueFill; ++y) {
            for (int x = 2; x < 16; ++x) {
                if (image.pixelColor(x, y).lightness() > 200) {
                    ++markRows;
                    break;
                }
            }
        }
        EXPECT_GE(markRows, row.markRowsMin);
        EXPECT_LE(markRows, row.markRowsMax);
    }
}

TEST_F(LSwitches, aCheckWithoutActionIsAPictureOnly)
{
    QWidget *window = makeWindow({200, 200});
    auto *check = new LCheck({.value = true}, window);
    check->show();
    QSignalSpy clicks(check, &QAbstractButton::clicked);
    QTest::mouseClick(check, Qt::LeftButton);
    // With no callback the click is not even emitted as a signal, so code connected to the button
    // stays quiet too.
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(LSwitches, aToggleTappedTwiceReportsTheSameNegationTwice)
{
    QWidget *window = makeWindow({200, 200});
    std::vector<bool> reported;
    auto *toggle = new LToggle(
        {.key = "interruptor", .value = true, .onChanged = [&](bool v) { reported.push_back(v); }}, window);
    toggle->show();
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The value is still on at the second tap, so its negation is false again. A toggle that
    // flipped itself would have reported false and then true.
    EXPECT_EQ(reported, (std::vector<bool>{false, false}));
    EXPECT_EQ(toggle->knobPosition(), 1.0);
    // The sample lies near the left edge, in the part of the track the knob leaves free when it
    // stands at its on end.
    EXPECT_EQ(pixelAt(toggle, {2, 12}).rgb(), QColor::fromRgba(LPalette::accent).rgb());
}

// From 560 on, the label takes 220 and a gap of 16 follows, so the field starts at 236 and keeps
// the remaining 324. One pixel less and the field goes to the left edge with the full 559.
TEST_F(LSwitches, aSettingRowSetsLabelBesideItsControlFrom560)
{
    QWidget *window = makeWindow({800, 400});
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("campo"));
    auto *row = new LSettingRow({.key = "ajuste",
                                 .title = "Nombre del negocio",
                                 .description = "Sale en el ticket.",
                                 .control = field},
                                window);
    row->show();
    for (const int width : {560, 559}) {
        SCOPED_TRACE(width);
        // The two forms need not be equally high, so the height is asked for again at each width.
        row->resize(width, row->heightForWidth(width));
        settle();
        EXPECT_EQ(row->isSideBySide(), width == 560);
        if (width == 560) {
            EXPECT_EQ(field->x(), 220 + 16);
            EXPECT_EQ(field->width(), 560 - 236);
        } else {
            EXPECT_EQ(field->x(), 0);
            EXPECT_EQ(field->width(), 559);
        }
    }
}
