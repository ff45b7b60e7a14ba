/*
 * Drives the choice controls with real clicks and checks what they hand to their callback. The
 * controls report a tapped value, and the chips test shows that the selection moves only when the
 * owner calls setSelected. The remaining tests cover the sizing of the segmented control and the
 * pure helpers behind the brand tile, its initials and its palette.
 */
#include "ui/design/buttons/l_choice_chips.h"

#include "design_fixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QList<LChoice> sizes()
{
    // Each entry holds the reported value, the visible label and the key under which the tests
    // find the child widget.
    return {{QStringLiteral("chico"), QStringLiteral("Chico"), QStringLiteral("tam-chico")},
            {QStringLiteral("grande"), QStringLiteral("Grande"), QStringLiteral("tam-grande")}};
}

} // namespace

using LChoices = DesignFixture;

TEST_F(LChoices, chipsReportTheTappedValueAndWaitForTheScreen)
{
    QWidget *window = makeWindow({600, 300});
    QVariantList reported;
    // The starting value matches neither choice, which is allowed and leaves both faces
    // unselected.
    auto *chips = new LChoiceChips(
        sizes(), QStringLiteral("mediano"), [&](const QVariant &v) { reported << v; }, 48, 8, window);
    chips->resize(400, 48);
    chips->show();
    auto *big = chips->findChild<LChoiceFace *>(QStringLiteral("tam-grande"));
    auto *small = chips->findChild<LChoiceFace *>(QStringLiteral("tam-chico"));
    EXPECT_FALSE(big->isSelected());
    EXPECT_FALSE(small->isSelected());
    QTest::mouseClick(big, Qt::LeftButton);
    EXPECT_EQ(reported, QVariantList{QStringLiteral("grande")});
    // A tap only reports. The face stays unselected until setSelected is called, so a screen can
    // refuse or delay the change.
    EXPECT_FALSE(big->isSelected());
    chips->setSelected(QStringLiteral("grande"));
    QTest::mouseClick(big, Qt::LeftButton);
    EXPECT_TRUE(big->isSelected());
    // Tapping the choice that is already selected reports it again; repeats are not filtered out.
    EXPECT_EQ(reported, (QVariantList{QStringLiteral("grande"), QStringLiteral("grande")}));
    EXPECT_EQ(big->width(), small->width());
}

TEST_F(LChoices, pillsAndSegmentsReportTheSelectedValueAgain)
{
    QWidget *window = makeWindow({600, 300});
    QVariantList reported;
    auto *pills = new LChoicePills(
        sizes(), QStringLiteral("chico"), [&](const QVariant &v) { reported << v; }, window);
    // No layout manages the pills, so their height for this width has to be asked for and set by
    // hand.
    pills->resize(300, pills->heightForWidth(300));
    pills->show();
    QTest::mouseClick(pills->findChild<QWidget *>(QStringLiteral("tam-chico")), Qt::LeftButton);
    // An enumeration known to Qt keys its segment by type name and value name.
    auto *segmented = new LSegmented(
        {{QVariant::fromValue(Qt::AscendingOrder), QStringLiteral("A-Z")},
         {QVariant::fromValue(Qt::DescendingOrder), QStringLiteral("Z-A")}},
        QVariant::fromValue(Qt::DescendingOrder), [&](const QVariant &v) { reported << v; }, window);
    segmented->resize(segmented->sizeHint());
    segmented->show();
    auto *segment = segmented->findChild<QWidget *>(QStringLiteral("segment-SortOrder.DescendingOrder"));
    ASSERT_NE(segment, nullptr);
    QTest::mouseClick(segment, Qt::LeftButton);
    // Stops the test before at(0) and at(1) could read past the end of the list.
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported.at(0), QVariant(QStringLiteral("chico")));
    // The variant comes back with its enumeration type intact, not as the text used in the
    // segment's key.
    EXPECT_EQ(reported.at(1).value<Qt::SortOrder>(), Qt::DescendingOrder);
    EXPECT_EQ(choiceValueText(QStringLiteral("efectivo")), QStringLiteral("efectivo"));
}

TEST_F(LChoices, aFilterPillWithoutActionDoesNotReact)
{
    LFilterPill pill({.key = "filtro", .label = "Hoy", .selected = true});
    QSignalSpy clicks(&pill, &QAbstractButton::clicked);
    QTest::mouseClick(&pill, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(pill.sizeHint().height(), 36);
}

TEST_F(LChoices, aSegmentedControlShrinksToFitButNeverGrows)
{
    QWidget *window = makeWindow({800, 200});
    auto *segmented = new LSegmented(
        {{1, QStringLiteral("Efectivo")},
         {2, QStringLiteral("Tarjeta")},
         {3, QStringLiteral("Transferencia")}},
        1, [](const QVariant &) {}, window);
    // The scale is the given width over this natural width, capped at 1. With a natural width of
    // 301, doubling gives 602 and a scale of 1.0, while halving gives 150 and about 0.498; the
    // 0.01 tolerance absorbs that integer division.
    const int natural = segmented->sizeHint().width();
    segmented->resize(natural * 2, 40);
    EXPECT_EQ(segmented->scale(), 1.0);
    segmented->resize(natural / 2, 40);
    EXPECT_NEAR(segmented->scale(), 0.5, 0.01);
    EXPECT_EQ(segmented->sizeHint().height(), 34 + 6);
}

TEST_F(LChoices, brandInitialsFollowTheWordsOfTheName)
{
    struct Row
    {
        const char *name, *initials;
    };
    // One word gives its first two letters, or one if it has no more; several words give the first
    // letter of the first two, so the third word of the at&t row is ignored. Blank names fall back
    // to a question mark, and surrounding or repeated spaces do not count as words.
    const Row rows[] = {{"", "?"},
                        {"   ", "?"},
                        {"telcel", "TE"},
                        {"A", "A"},
                        {"Movistar Plus", "MP"},
                        {"  at&t  méxico  x ", "AM"},
                        {"ñu", "ÑU"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LBrandTile::initials(QString::fromUtf8(row.name)), QString::fromUtf8(row.initials));
    }
}

TEST_F(LChoices, brandPaletteWrapsBothWays)
{
    struct Row
    {
        int index, same;
    };
    // Colours repeat every six indices. Negative ones need care because % in C++ keeps the sign:
    // -1 % 6 is -1, yet index -1 must land on entry 5.
    for (const Row row : {Row{6, 0}, Row{-6, 0}, Row{7, 1}, Row{-1, 5}}) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(brandTileColours(row.index).badge, brandTileColours(row.same).badge);
        EXPECT_EQ(brandTileColours(row.index).initials, brandTileColours(row.same).initials);
    }
    EXPECT_EQ(brandTileColours(3).initials, 0xFF9A6614u);
}
