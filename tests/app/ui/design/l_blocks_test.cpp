/*
 * Builds the card, row, amount, text and empty-state widgets with sample data and checks what a
 * user would notice: gaps, taps, focus, colors, tooltips and which parts exist. Inner parts are
 * looked up by object name, so renaming one in a widget breaks these tests. Cases that differ only
 * in their data run from a table, with SCOPED_TRACE naming the row that failed. The card's
 * positions are read only after show() and settle(), because its layout has to place the children
 * first.
 */
#include "design_fixture.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text.h"

#include <QPushButton>
#include <QTest>

using LBlocks = DesignFixture;

TEST_F(LBlocks, aCardLeavesRoomUnderItsTitles)
{
    struct Row
    {
        const char *name;
        std::optional<QString> subtitle;
        int gapUnderTitle;
    };
    const Row rows[] = {{"title alone", std::nullopt, 15},
                        {"title and subtitle", QStringLiteral("Detalle"), 4}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // mapTo(&card) below requires the child to sit inside the card, so the card deletes it
        // when it leaves scope at the end of each pass.
        auto *child = new QWidget;
        child->setObjectName(QStringLiteral("contenido"));
        child->setFixedHeight(20);
        LCard card({.title = QStringLiteral("Turno"), .subtitle = row.subtitle, .child = child});
        card.resize(400, card.sizeHint().height());
        card.show();
        settle();
        const QWidget *title = card.findChild<QWidget *>(QStringLiteral("card-title"));
        const QWidget *next =
            row.subtitle ? card.findChild<QWidget *>(QStringLiteral("card-subtitle")) : child;
        // Both ends are mapped to the card's coordinates, so the gap doesn't depend on which inner
        // widget holds each part. It runs from the title's bottom edge to the top of whatever
        // comes next.
        EXPECT_EQ(next->mapTo(&card, QPoint()).y() - title->mapTo(&card, QPoint(0, title->height())).y(),
                  row.gapUnderTitle);
        if (row.subtitle) {
            EXPECT_EQ(child->mapTo(&card, QPoint()).y() - next->mapTo(&card, QPoint(0, next->height())).y(),
                      15);
        }
        EXPECT_EQ(title->mapTo(&card, QPoint()), QPoint(14, 12));
    }
}

TEST_F(LBlocks, aRowWithoutActionTakesNoTapsButItsChildrenWork)
{
    QWidget *window = makeWindow({800, 600});
    int trailingPressed = 0;
    int rowTapped = 0;
    auto *trailing = new QPushButton(QStringLiteral("Ver"));
    QObject::connect(trailing, &QPushButton::clicked, [&] { ++trailingPressed; });
    auto *still = new LRow(
        {.key = QStringLiteral("fila-fija"), .title = QStringLiteral("Ana"), .trailing = trailing}, window);
    auto *tappable = new LRow({.key = QStringLiteral("fila"),
                               .title = QStringLiteral("Beto"),
                               .onTap = [&] { ++rowTapped; },
                               .highlighted = true},
                              window);
    still->setGeometry(0, 0, 400, still->sizeHint().height());
    tappable->setGeometry(0, 100, 400, tappable->sizeHint().height());
    still->show();
    tappable->show();
    // This click must leave both counters alone: trailingPressed reaches 1 only through the next
    // click, sent straight to the button.
    QTest::mouseClick(still, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseClick(trailing, Qt::LeftButton);
    QTest::mouseClick(tappable, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(trailingPressed, 1);
    EXPECT_EQ(rowTapped, 1);
    EXPECT_EQ(still->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(tappable->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(tappable->background(), QColor::fromRgba(0xFFEAF2FF));
    tappable->setFocus();
    QTest::keyClick(tappable, Qt::Key_Return);
    EXPECT_EQ(rowTapped, 2) << "activated from the keyboard";
    const QImage image = still->grab().toImage();
    // The bottom pixel row is sampled halfway along the 400 width. Widget coordinates serve as
    // image coordinates here only at a device pixel ratio of 1.
    EXPECT_EQ(image.pixelColor(200, still->height() - 1), QColor::fromRgba(0xFFE2E7EF)) << "the divider";
}

TEST(LAmount, dollarAmountsGetThePrimaryCodeAndOthersStandAlone)
{
    struct Row
    {
        const char *text;
        bool code;
    };
    // A leading minus still counts as a dollar amount, but "US$" already names its currency and
    // gets no second code.
    const Row rows[] = {
        {"$1,234.50", true}, {"US$12.00 USD", false}, {"—", false}, {"-$0.05", true}, {"12 piezas", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        LAmount amount(
            {.text = QString::fromUtf8(row.text), .size = 18, .primaryCode = QStringLiteral("MXN")});
        EXPECT_EQ(amount.showsCode(), row.code);
        EXPECT_EQ(amount.hasHeightForWidth(), !row.code) << "only text without a code may wrap";
    }
    // 9.9 is 0.55 of 18; the same share of 14 would be 7.7, so the floor of 9 applies.
    EXPECT_DOUBLE_EQ(currencyCodeStyle(18).size, 9.9);
    EXPECT_DOUBLE_EQ(currencyCodeStyle(14).size, 9.0) << "never under 9";
    EXPECT_TRUE(currencyCodeStyle(14).mono);
}

TEST_F(LBlocks, aTextThatDoesNotFitEndsInAnEllipsisWithTheWholeTextInATooltip)
{
    QWidget *window = makeWindow({800, 600});
    const LTextStyle style{.size = 14};
    auto *text = new LText(QStringLiteral("Refresco de cola 600 ml"), style, window);
    const int natural = text->sizeHint().width();
    text->setGeometry(0, 0, natural, 20);
    text->show();
    EXPECT_FALSE(text->isCut());
    EXPECT_TRUE(text->toolTip().isEmpty());
    // One pixel under the natural width is enough to cut the text. No settle() follows, so the cut
    // state and tooltip must be current as soon as resize() returns.
    text->resize(natural - 1, 20);
    EXPECT_TRUE(text->isCut());
    EXPECT_EQ(text->toolTip(), QStringLiteral("Refresco de cola 600 ml"));
}

TEST_F(LBlocks, anEmptyStateWithoutTextEndsWithItsTitle)
{
    LEmpty withText(LIcons::box(), QStringLiteral("Sin productos"), QStringLiteral("Agrega el primero"));
    LEmpty bare(LIcons::box(), QStringLiteral("Sin clientes"));
    EXPECT_NE(withText.findChild<QWidget *>(QStringLiteral("empty-text")), nullptr);
    // findChild also returns hidden widgets, so null means the text widget was never made.
    EXPECT_EQ(bare.findChild<QWidget *>(QStringLiteral("empty-text")), nullptr);
    EXPECT_NE(bare.findChild<QWidget *>(QStringLiteral("empty-title")), nullptr);
}
