/*
 * Tests the small pieces that show figures and short notes: an input field, money text, a key
 * figure, sales bars, a recommendation, a line, and a box that shrinks its content. Some cases
 * read computed values straight from the widget, such as texts, styles and bar heights; others
 * draw it to an image and sample single pixels. The pixel positions depend on the sizes set just
 * before, so changing a size means working them out again.
 */
#include "ui/design/signal/l_signal_figures.h"

#include "design_fixture.h"
#include "domain/cash/currency_catalog.h"
#include "render_alone.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QLineEdit>
#include <QTest>

using LSignalFigures = DesignFixture;

TEST_F(LSignalFigures, theFieldBorderFollowsTheFocus)
{
    QWidget *window = makeWindow({1280, 600});
    LTextController text;
    QStringList changed;
    auto *field = new SField({.controller = &text,
                              .fieldKey = QStringLiteral("captura"),
                              .hint = QStringLiteral("Código"),
                              .icon = LIcons::search(),
                              .onChanged = [&](const QString &value) { changed << value; },
                              .fontSize = 15},
                             window);
    auto *other = new QLineEdit(window);
    field->setGeometry(0, 0, 300, field->sizeHint().height());
    field->show();
    other->show();
    EXPECT_EQ(field->height(), 38);
    EXPECT_EQ(field->borderWidth(), 1);
    EXPECT_EQ(field->borderColour(), QColor::fromRgba(0xFFCCD4E0));
    // The border is read straight after the focus moves, without settling, so it has to change
    // within the focus event itself.
    field->input()->setFocus();
    EXPECT_EQ(field->borderWidth(), 2);
    EXPECT_EQ(field->borderColour(), QColor::fromRgba(0xFF0066FF));
    QTest::keyClicks(field->input(), QStringLiteral("75"));
    EXPECT_EQ(text.text(), QStringLiteral("75"));
    // The callback runs once per key with the whole text so far, not with the added character, and
    // the controller ends up holding the same text.
    EXPECT_EQ(changed, (QStringList{"7", "75"}));
    other->setFocus();
    EXPECT_EQ(field->borderWidth(), 1);
}

TEST_F(LSignalFigures, aDisabledHighlightedFieldKeepsAThickGreyBorder)
{
    QWidget *window = makeWindow({800, 600});
    LTextController text;
    // Highlighting and disabling are combined on purpose: the highlight still decides the
    // thickness of 2, while being disabled takes away the emphasis and turns the colour grey.
    auto *field = new SField({.controller = &text, .highlighted = true, .enabled = false}, window);
    field->show();
    EXPECT_FALSE(field->isEmphasised());
    EXPECT_EQ(field->borderWidth(), 2);
    EXPECT_EQ(field->borderColour(), QColor::fromRgba(0xFFCCD4E0));
    EXPECT_FALSE(field->input()->isEnabled());
    EXPECT_EQ(field->sizeHint().height(), 48);
}

TEST(SMoney, theFigureIsTheMoneyTextAndTheCodeFollowsSmaller)
{
    const Currency pesos = CurrencyCatalog::mxn();
    // The amount is in hundredths, so 123456 reads as 1,234.56. The code's size is a share of the
    // figure's: 20 * 0.58 = 11.6.
    SMoney plain({.amount = 123456, .primary = pesos, .size = 20, .weight = 800, .codeScale = 0.58});
    EXPECT_EQ(plain.figureText(), QStringLiteral("$1,234.56"));
    EXPECT_EQ(plain.codeText(), QStringLiteral("MXN"));
    EXPECT_DOUBLE_EQ(plain.codeStyle().size, 20 * 0.58);
    EXPECT_EQ(plain.codeStyle().colour, QColor::fromRgba(0xFF667389)) << "without colours the code is muted";
    // The amount stays positive and the sign comes from the prefix, placed before the currency
    // symbol. The given currency replaces only the code: the figure is still written in the style
    // of the primary one.
    SMoney negative({.amount = 500,
                     .primary = pesos,
                     .currency = QStringLiteral("USD"),
                     .size = 14,
                     .colour = QColor::fromRgba(0xFFA82626),
                     .prefix = QString::fromUtf8("−")});
    EXPECT_EQ(negative.figureText(), QString::fromUtf8("−$5.00"));
    EXPECT_EQ(negative.codeText(), QStringLiteral("USD"));
    EXPECT_EQ(negative.codeStyle().colour, QColor::fromRgba(0xFFA82626))
        << "the code takes the figure's colour";
}

TEST(SKpi, theFigureSizeFollowsTheScreen)
{
    struct Row
    {
        int width;
        qreal size;
    };
    // Each pair sits on both sides of a limit: 500 and 1100 still belong to the smaller size, and
    // one pixel more moves to the next.
    for (const Row row : {Row{500, 16}, Row{501, 18}, Row{1100, 18}, Row{1101, 21}}) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(SKpi::figureForWidth(row.width), row.size);
    }
}

TEST(SSalesBars, barsRiseFromThreePixelsToTheFullHeight)
{
    struct Row
    {
        const char *name;
        QList<double> values;
        QList<qreal> heights;
    };
    // Heights run from 3 to 24 in proportion to the largest value: 5 out of 10 gives 3 + 21 * 0.5
    // = 13.5. When all values are zero there is no peak to divide by and every bar keeps the
    // minimum of 3; -4 is held at that minimum too instead of going below it.
    const Row rows[] = {{"all zero", {0, 0, 0}, {3, 3, 3}},
                        {"peak fills", {0, 5, 10}, {3, 13.5, 24}},
                        {"empty", {}, {}},
                        {"negative stands as the smallest", {-4, 8}, {3, 24}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SSalesBars(row.values, 24, 5).barHeights(), row.heights);
    }
    SSalesBars bars({2, 4}, 24, 5);
    bars.resize(bars.sizeHint());
    // Two bars of 5 with 2 pixels between them make 12.
    EXPECT_EQ(bars.sizeHint(), QSize(12, 24));
    const QImage image = renderAlone(&bars);
    EXPECT_EQ(image.pixelColor(9, 20), QColor::fromRgba(0xFF0066FF)) << "the last bar is full blue";
    // x 2 falls in the first bar and x 9 in the last. The first is 13.5 high, so y 22 lies inside
    // it near the bottom, and its opacity of about 0.3 sets it apart from the last one.
    EXPECT_NEAR(image.pixelColor(2, 22).alphaF(), 0.3, 0.02);
}

TEST(SRecommendation, aFlaggedNoteShowsNoIconAndTheBoltOutlineIsTheFilledMark)
{
    EXPECT_TRUE(SRecommendation::isBoltOutline(LIcons::bolt()));
    // The comparison is with the whole outline, so one that merely begins with the bolt does not
    // count.
    EXPECT_FALSE(SRecommendation::isBoltOutline(LIcons::bolt() + LIcons::check()));
    EXPECT_FALSE(SRecommendation::isBoltOutline(LIcons::info()));
    SRecommendation advice(QStringLiteral("Sube el precio"), false, LIcons::bolt());
    // Both notes get the same icon, so the flag alone explains why this one has none.
    SRecommendation warning(QStringLiteral("Se agota"), true, LIcons::bolt());
    EXPECT_NE(advice.findChild<QWidget *>(QStringLiteral("recomendacion-icono")), nullptr);
    EXPECT_EQ(warning.findChild<QWidget *>(QStringLiteral("recomendacion-icono")), nullptr);
    EXPECT_EQ(SRecommendation::textStyle(true).colour, QColor::fromRgba(0xFFA82626));
}

TEST(SLine, theFirstLineHasNoTopLine)
{
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        SLine line(QStringLiteral("Total"), QStringLiteral("$10.00"), first);
        line.resize(300, line.sizeHint().height());
        const QImage image = line.grab().toImage();
        // The middle of the topmost pixel row has the line's colour exactly when the line is not
        // the first; the comparison with !first checks both cases in one expectation.
        EXPECT_EQ(image.pixelColor(150, 0) == QColor::fromRgba(0xFFE2E7EF), !first);
    }
}

// A figure whose text changes after it was placed is shown whole at its new width, shrunk when the
// box is narrower: a longer price typed later stood cut in the old width.
TEST_F(LSignalFigures, aFigureThatChangesIsPlacedAgainAndShrunkOnlyWhenItDoesNotFit)
{
    QWidget *window = makeWindow({400, 200});
    auto *figure = new LTextLabel(QStringLiteral("0"), LTextStyle{.size = 18, .weight = 700});
    figure->setMaxLines(1);
    auto *box = new LScaleDown(figure, window);
    box->setGeometry(0, 0, 120, box->sizeHint().height());
    box->show();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(box->scale(), 1.0);

    struct Row
    {
        const char *text;
        bool shrunk;
    };
    // The order matters, since one label is reused: the short text after the long one shows that
    // the scale returns to 1 and does not stay shrunk.
    const Row rows[] = {{"$25.00", false}, {"$25,000.00 MXN", true}, {"$9.00", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        figure->setText(QString::fromUtf8(row.text));
        QApplication::processEvents();
        EXPECT_EQ(box->scale() < 1.0, row.shrunk);
        // The label keeps its full natural width even when shrunk; the scale applies to how the
        // box draws it, not to the label's own size.
        EXPECT_EQ(figure->width(), figure->sizeHint().width()) << "whole, at its new width";
        EXPECT_EQ(figure->visibleRegion().isEmpty(), row.shrunk) << "shrunk, the box draws it";
    }
}
